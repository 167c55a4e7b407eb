import { describe, expect, it } from 'vitest';
import { compareNames, parseProgramList, readCommandNames } from '../../scripts/commandNames.mjs';
import type { CommandName } from './commands';
import commandsSource from './commands.ts?raw';

const fixture = `
import { invoke } from './invoke';
interface Other {
  'not.this': { args: {}; result: null };
}
export interface CommandMap {
  'app.info': { args: NoArgs; result: AppInfo };
  // 'old.command': { args: NoArgs; result: null };
  "auth.login": { args: LoginArgs; result: LoginResult };
  'stock.procure': {
    args: {
      'inner.key': number;
      skuId: number;
    };
    result: OkWithId;
  };
  'store.get_store'?: { args: StoreArgs; result: string | null };
}
export type CommandName = keyof CommandMap;
`;

describe('readCommandNames', () => {
  it('reads the entries of CommandMap only: not nested fields, comments or other interfaces', () => {
    expect(readCommandNames(fixture)).toEqual(['app.info', 'auth.login', 'stock.procure', 'store.get_store']);
  });

  it.each([
    { why: 'no map', source: "interface Other {\n  'a.b': X;\n}\n", error: 'no `export interface CommandMap {`' },
    { why: 'an empty map', source: 'export interface CommandMap {\n}\n', error: 'lists no command' },
    { why: 'an unclosed map', source: "export interface CommandMap {\n  'a.b': X;\n", error: 'not closed' },
    {
      why: 'a name listed twice',
      source: "export interface CommandMap {\n  'a.b': X;\n  'a.b': Y;\n}\n",
      error: 'lists a.b twice',
    },
  ])('refuses $why', ({ source, error }) => {
    expect(() => readCommandNames(source)).toThrow(error);
  });

  // Every name TypeScript knows, spelled once more: the compiler refuses this
  // object when a name is missing or extra, so the parser is held to the same
  // set as the type that call() accepts.
  const everyCommand: Record<CommandName, true> = {
    'accounting.addAccount': true,
    'accounting.chart': true,
    'accounting.closing': true,
    'accounting.deskHistory': true,
    'accounting.groups': true,
    'accounting.ledger': true,
    'accounting.parties': true,
    'accounting.postDesk': true,
    'accounting.postJournal': true,
    'accounting.postingAccounts': true,
    'accounting.trialBalance': true,
    'dashboard.figures': true,
    'parties.search': true,
    'accounts.add': true,
    'accounts.list': true,
    'accounts.resetPassword': true,
    'accounts.update': true,
    'app.info': true,
    'audit.list': true,
    'auth.login': true,
    'auth.logout': true,
    'auth.session': true,
    'auth.setup': true,
    'backup.cancelRestore': true,
    'backup.list': true,
    'backup.now': true,
    'backup.restoreAtNextStart': true,
    'backup.setFolder': true,
    'backup.status': true,
    'catalog.addLookup': true,
    'catalog.adjustStock': true,
    'catalog.composeSkuCode': true,
    'catalog.composeSkuCodes': true,
    'catalog.deleteEntity': true,
    'catalog.deleteLabelTemplate': true,
    'catalog.labelTemplates': true,
    'catalog.lookups': true,
    'catalog.nextLookupCode': true,
    'catalog.nextProductCode': true,
    'catalog.picture': true,
    'catalog.product': true,
    'catalog.products': true,
    'catalog.profit': true,
    'catalog.refreshData': true,
    'catalog.saveProduct': true,
    'catalog.saveLabelTemplate': true,
    'catalog.setDefaultLabelTemplate': true,
    'catalog.skuSearch': true,
    'catalog.syncSkuSegment': true,
    'catalog.updateEntity': true,
    'company.activeBranch': true,
    'company.deleteBranch': true,
    'company.load': true,
    'company.logEverything': true,
    'company.save': true,
    'company.setActiveBranch': true,
    'dbtool.dump': true,
    'dbtool.rows': true,
    'dbtool.tables': true,
    'http.fetch': true,
    'invoice.addCustomer': true,
    'invoice.consume': true,
    'invoice.customers': true,
    'invoice.deleteAll': true,
    'invoice.items': true,
    'invoice.list': true,
    'invoice.navigate': true,
    'invoice.open': true,
    'invoice.packageItems': true,
    'invoice.packages': true,
    'invoice.previewNumber': true,
    'invoice.queue': true,
    'invoice.resetCounts': true,
    'invoice.receipt': true,
    'invoice.save': true,
    'invoice.savePackage': true,
    'invoice.settle': true,
    'invoice.ship': true,
    'invoice.summary': true,
    'packages.delete': true,
    'packages.items': true,
    'packages.list': true,
    'packages.save': true,
    'parties.addCustomer': true,
    'parties.delete': true,
    'parties.deleteGroup': true,
    'parties.groups': true,
    'parties.list': true,
    'parties.save': true,
    'parties.saveGroup': true,
    'pos.counts': true,
    'pos.search': true,
    'purchasing.list': true,
    'purchasing.open': true,
    'purchasing.receive': true,
    'purchasing.save': true,
    'purchasing.setup': true,
    'purchasing.skus': true,
    'receiptPrinter.print': true,
    'receiptPrinter.printDraft': true,
    'receiptPrinter.printers': true,
    'receiptPrinter.save': true,
    'receiptPrinter.settings': true,
    'receiptPrinter.test': true,
    'rentals.assetChoices': true,
    'rentals.assets': true,
    'rentals.cancelDeal': true,
    'rentals.deal': true,
    'rentals.deals': true,
    'rentals.deleteDeal': true,
    'rentals.parties': true,
    'rentals.quote': true,
    'rentals.returnItems': true,
    'rentals.returnPreview': true,
    'rentals.saveAsset': true,
    'rentals.saveDeal': true,
    'rentals.summary': true,
    'rentals.utilisation': true,
    'sql.close': true,
    'sql.execute': true,
    'sql.load': true,
    'sql.select': true,
    'stock.adjust': true,
    'stock.audit': true,
    'stock.auditLog': true,
    'stock.availableSerials': true,
    'stock.branches': true,
    'stock.deleteRow': true,
    'stock.getMasterData': true,
    'stock.getStockSummary': true,
    'stock.inventoryReport': true,
    'stock.ledger': true,
    'stock.offers': true,
    'stock.procure': true,
    'stock.procureBatch': true,
    'stock.refreshInventory': true,
    'stock.rows': true,
    'stock.summary': true,
    'stock.summaryLookups': true,
    'stock.transfer': true,
    'stock.updateRow': true,
    'store.clear': true,
    'store.delete': true,
    'store.entries': true,
    'store.get': true,
    'store.get_store': true,
    'store.has': true,
    'store.keys': true,
    'store.length': true,
    'store.load': true,
    'store.reload': true,
    'store.reset': true,
    'store.save': true,
    'store.set': true,
    'store.values': true,
    'sync.pass': true,
    'sync.saveSettings': true,
    'sync.settings': true,
    'sync.status': true,
    'sync.testConnection': true,
  };

  it('reads from lib/commands.ts exactly the names of the CommandMap type', () => {
    expect(readCommandNames(commandsSource).sort()).toEqual(Object.keys(everyCommand).sort());
  });
});

describe('compareNames', () => {
  it('gives the names only one side has, sorted, and nothing when the sets agree', () => {
    expect(compareNames(['b.x', 'a.y', 'c.z'], ['c.z', 'd.w', 'a.y', 'a.a'])).toEqual({
      onlyInPage: ['b.x'],
      onlyInProgram: ['a.a', 'd.w'],
    });
    expect(compareNames(['a.b', 'c.d'], ['c.d', 'a.b'])).toEqual({ onlyInPage: [], onlyInProgram: [] });
  });
});

describe('parseProgramList', () => {
  it('takes one name a line, trimmed, without blank lines', () => {
    expect(parseProgramList('app.info\r\nauth.login\n\n  sql.load \n')).toEqual(['app.info', 'auth.login', 'sql.load']);
  });
});
