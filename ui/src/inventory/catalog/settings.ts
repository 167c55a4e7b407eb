import type { AttributeOption, Category, SkuSegment } from '../../lib/commands';

// What the catalogue settings decide on their own; every write and check is
// the core's.

export const MAX_LEVEL = 5;
export const MAX_LEVEL_MESSAGE = 'Max 5 levels allowed!';

// The parent choices after "Top Level (Root)": categories of level 1 to 4,
// marked once per level.
export function parentChoices(categories: readonly Category[]): { id: number; label: string }[] {
  return categories
    .filter((category) => category.level >= 1 && category.level < MAX_LEVEL)
    .map((category) => ({ id: category.id, label: `${'— '.repeat(category.level)}${category.name}` }));
}

// A category in the tree: under level 1 it is marked once per level below the root.
export function treeLabel(category: Pick<Category, 'name' | 'level'>): string {
  return `${'— '.repeat(Math.max(0, category.level - 1))}${category.name}`;
}

// Whether a category may go under this parent (none: the root).
export function underLimit(parent: Pick<Category, 'level'> | null): boolean {
  return parent === null || parent.level < MAX_LEVEL;
}

// A LEN or POS field as stored: its whole number, 0 when it is not a number.
export function segmentNumber(text: string): number {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) ? value : 0;
}

// The segments by position; equal positions keep their order.
export function segmentsByPosition(segments: readonly SkuSegment[]): SkuSegment[] {
  return [...segments].sort((a, b) => a.pos - b.pos);
}

// The value linker's list: the chosen type's values, or all of them.
export function linkedValues(options: readonly AttributeOption[], typeId: number | null): AttributeOption[] {
  return typeId === null ? [...options] : options.filter((option) => option.attribute_id === typeId);
}
