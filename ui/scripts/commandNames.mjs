// Reads the command names the page knows from the source of lib/commands.ts,
// without TypeScript: the entries of `export interface CommandMap { ... }`
// are the lines that open, at two spaces of indent, with a quoted name and a
// colon. Deeper lines (an entry's own fields) and comments are not entries.

const OPEN = /^export interface CommandMap\s*\{\s*$/;
const CLOSE = /^\}\s*$/;
const ENTRY = /^ {2}(['"])([^'"]+)\1\??\s*:/;

export function readCommandNames(source) {
  const lines = source.split(/\r?\n/);
  const start = lines.findIndex((line) => OPEN.test(line));
  if (start < 0) throw new Error('no `export interface CommandMap {` line found');
  const names = [];
  const seen = new Set();
  for (let i = start + 1; i < lines.length; i += 1) {
    const line = lines[i];
    if (CLOSE.test(line)) {
      if (names.length === 0) throw new Error('CommandMap lists no command');
      return names;
    }
    const match = ENTRY.exec(line);
    if (!match) continue;
    const name = match[2];
    if (seen.has(name)) throw new Error(`CommandMap lists ${name} twice`);
    seen.add(name);
    names.push(name);
  }
  throw new Error('CommandMap is not closed by a `}` line');
}

// The names only one side has, each list sorted.
export function compareNames(pageNames, programNames) {
  const page = new Set(pageNames);
  const program = new Set(programNames);
  return {
    onlyInPage: [...page].filter((n) => !program.has(n)).sort(),
    onlyInProgram: [...program].filter((n) => !page.has(n)).sort(),
  };
}

// `tradevane commands` prints one name a line.
export function parseProgramList(output) {
  return output
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
