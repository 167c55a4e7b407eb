#!/usr/bin/env node
// Usage: check-commands.mjs <path-to-tradevane>
// Exits 0 when the commands the page knows (src/lib/commands.ts) are exactly
// those the program registers; otherwise prints the names missing on each
// side and exits 1 (2 when it could not read either list).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { compareNames, parseProgramList, readCommandNames } from './commandNames.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const commandsFile = path.resolve(here, '../src/lib/commands.ts');

const program = process.argv[2];
if (!program) {
  console.error('usage: check-commands.mjs <path-to-tradevane>');
  process.exit(2);
}

let pageNames;
let programNames;
try {
  pageNames = readCommandNames(readFileSync(commandsFile, 'utf8'));
} catch (error) {
  console.error(`${commandsFile}: ${error.message}`);
  process.exit(2);
}
try {
  programNames = parseProgramList(execFileSync(program, ['commands'], { encoding: 'utf8', timeout: 30_000 }));
} catch (error) {
  console.error(`${program} commands: ${error.message}`);
  process.exit(2);
}
if (programNames.length === 0) {
  console.error(`${program} commands printed no command`);
  process.exit(2);
}

const { onlyInPage, onlyInProgram } = compareNames(pageNames, programNames);
if (onlyInPage.length === 0 && onlyInProgram.length === 0) {
  console.log(`the page and the program agree on ${programNames.length} commands`);
  process.exit(0);
}
if (onlyInProgram.length > 0) {
  console.error(`registered by the program but missing from src/lib/commands.ts:\n  ${onlyInProgram.join('\n  ')}`);
}
if (onlyInPage.length > 0) {
  console.error(`in src/lib/commands.ts but not registered by the program:\n  ${onlyInPage.join('\n  ')}`);
}
process.exit(1);
