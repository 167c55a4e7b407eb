import { call, type DbRows, type DbTableDump } from '../lib/commands';

// The database tool's reads. They go through a read-only connection in the
// core, which also masks secrets; nothing here can change pos.db.

export function listTables(): Promise<string[]> {
  return call('dbtool.tables');
}

// The first 200 rows of one table.
export function tableRows(table: string): Promise<DbRows> {
  return call('dbtool.rows', { table });
}

export function dumpTables(): Promise<DbTableDump[]> {
  return call('dbtool.dump');
}
