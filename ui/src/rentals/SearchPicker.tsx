import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';

const SEARCH_DELAY_MS = 200;

export interface PickerOption {
  key: number;
  label: string;
  detail?: string;
}

// A choice among many (parties, assets): the field shows the chosen entry;
// typing asks the core for the first matches, and only the newest answer is
// shown. `noneLabel` offers a first entry that clears the choice.
export default function SearchPicker<T>({
  label,
  chosen,
  placeholder,
  noneLabel,
  search,
  optionOf,
  onPick,
  keepEmpty = false,
}: {
  label: string;
  chosen: string | null;
  placeholder: string;
  noneLabel?: string;
  search: (text: string) => Promise<T[]>;
  optionOf: (value: T) => PickerOption;
  onPick: (value: T | null) => void;
  // The field empties after each pick (a list that grows, such as the deal's assets).
  keepEmpty?: boolean;
}) {
  const id = useId();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [found, setFound] = useState<T[]>([]);
  const [active, setActive] = useState(0);
  const latest = useRef(0);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    const mine = ++latest.current;
    const timer = setTimeout(() => {
      search(text)
        .then((rows) => {
          if (mine === latest.current) {
            setFound(rows);
            setActive(0);
          }
        })
        .catch((error: unknown) => console.error('RentalContext Sync Error:', error));
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
    // search is a new function on every render of the caller.
  }, [open, text]);

  const entries: (T | null)[] = noneLabel ? [null, ...found] : found;
  const pick = (value: T | null) => {
    onPick(value);
    setOpen(false);
    setText('');
    input.current?.blur();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setActive((i) => Math.min(i + 1, entries.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((i) => Math.max(i - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (entries.length > 0) pick(entries[Math.min(active, entries.length - 1)] ?? null);
    } else if (event.key === 'Escape') {
      setOpen(false);
      setText('');
    }
  };

  return (
    <div className="tv-rent-picker">
      <label className="tv-rent-label" htmlFor={id}>
        {label}
      </label>
      <input
        ref={input}
        id={id}
        className="tv-rent-input"
        role="combobox"
        aria-expanded={open}
        aria-controls={`${id}-list`}
        autoComplete="off"
        placeholder={chosen ?? placeholder}
        value={open || keepEmpty ? text : (chosen ?? '')}
        onFocus={() => {
          setOpen(true);
          setText('');
        }}
        onBlur={() => setOpen(false)}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {open && (
        <ul className="tv-rent-options" role="listbox" id={`${id}-list`} aria-label={label}>
          {entries.map((value, index) => {
            const option = value === null ? null : optionOf(value);
            return (
              <li
                key={option ? option.key : 'none'}
                role="option"
                aria-selected={index === active}
                className={index === active ? 'is-active' : undefined}
                // Before the field's blur, which closes the list.
                onMouseDown={(event) => {
                  event.preventDefault();
                  pick(value);
                }}
              >
                {option ? option.label : noneLabel}
                {option?.detail && <small className="tv-rent-option-detail">{option.detail}</small>}
              </li>
            );
          })}
          {entries.length === 0 && <li className="tv-rent-option-empty">No matches</li>}
        </ul>
      )}
    </div>
  );
}
