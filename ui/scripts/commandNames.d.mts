export function readCommandNames(source: string): string[];
export function compareNames(
  pageNames: Iterable<string>,
  programNames: Iterable<string>,
): { onlyInPage: string[]; onlyInProgram: string[] };
export function parseProgramList(output: string): string[];
