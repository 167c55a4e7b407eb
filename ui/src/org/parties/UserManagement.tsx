import { useCallback, useEffect, useState } from 'react';
import type { Page, PartyRow } from '../../lib/commands';
import { askConfirm, showMessage } from '../../lib/dialogs';
import { Badge, Button, Pager, Table, Toolbar } from '../../lib/kit';
import { deleteParty, deletePartyGroup, listParties, listPartyGroups } from '../api';
import { useCompany } from '../CompanyProvider';
import RoleGroupModal from './RoleGroupModal';
import UserEntryModal from './UserEntryModal';
import { typesOf, type StoredGroup } from './partyRules';
import './UserManagement.css';

const PAGE_SIZE = 50;
// The newest groups are the party dialog's choices.
const GROUP_CHOICES = 100;
const SEARCH_DELAY_MS = 300;

type Tab = 'directory' | 'groups';

// The party directory of the active branch and its group setup. The program
// filters and pages the directory; the screen holds one page at a time.
export default function UserManagement() {
  const { activeBranch, loading: companyLoading } = useCompany();
  const branchId = activeBranch?.id ?? null;

  const [tab, setTab] = useState<Tab>('directory');
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<Page<PartyRow>>({ rows: [], total: 0 });
  const [groups, setGroups] = useState<StoredGroup[]>([]);
  const [groupOffset, setGroupOffset] = useState(0);
  const [groupPage, setGroupPage] = useState<Page<StoredGroup>>({ rows: [], total: 0 });
  const [partyDialog, setPartyDialog] = useState<{ row: PartyRow | null } | null>(null);
  const [groupDialog, setGroupDialog] = useState<{ group: StoredGroup | null } | null>(null);

  // The search runs a short while after the last keystroke, from the first page.
  useEffect(() => {
    const timer = setTimeout(() => {
      setQuery(search);
      setOffset(0);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);

  const loadParties = useCallback(async () => {
    if (companyLoading) return;
    try {
      setPage(await listParties({ branchId, search: query, limit: PAGE_SIZE, offset }));
    } catch (error) {
      console.error('Failed to load parties:', error);
    }
  }, [branchId, companyLoading, query, offset]);

  const loadGroups = useCallback(async () => {
    try {
      setGroups((await listPartyGroups(GROUP_CHOICES, 0)).rows);
      setGroupPage(await listPartyGroups(PAGE_SIZE, groupOffset));
    } catch (error) {
      console.error('Failed to load groups:', error);
    }
  }, [groupOffset]);

  useEffect(() => {
    void loadParties();
  }, [loadParties]);
  useEffect(() => {
    void loadGroups();
  }, [loadGroups]);

  const removeParty = async (row: PartyRow) => {
    if (!(await askConfirm('Confirm delete?'))) return;
    try {
      await deleteParty(row.id);
    } catch (error) {
      // The refusal of a party that records still name says to use Inactive.
      await showMessage(error instanceof Error ? error.message : String(error));
      return;
    }
    // A page emptied by the deletion steps back.
    if (page.rows.length === 1 && offset > 0) setOffset(Math.max(0, offset - PAGE_SIZE));
    else await loadParties();
  };

  const removeGroup = async (group: StoredGroup) => {
    if (!(await askConfirm('Confirm delete?'))) return;
    try {
      await deletePartyGroup(group.id);
    } catch (error) {
      await showMessage(error instanceof Error ? error.message : String(error));
      return;
    }
    if (groupPage.rows.length === 1 && groupOffset > 0) setGroupOffset(Math.max(0, groupOffset - PAGE_SIZE));
    else await loadGroups();
    await loadParties();
  };

  const reloadAll = () => {
    void loadParties();
    void loadGroups();
  };

  return (
    <div className="tv-parties-page tv-party-kit">
      <div className="tv-parties-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'directory'}
          className={tab === 'directory' ? 'tv-parties-tab is-active' : 'tv-parties-tab'}
          onClick={() => setTab('directory')}
        >
          User Directory
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'groups'}
          className={tab === 'groups' ? 'tv-parties-tab is-active' : 'tv-parties-tab'}
          onClick={() => setTab('groups')}
        >
          Group Setup
        </button>
      </div>

      {tab === 'directory' ? (
        <section>
          <Toolbar
            end={
              <Button tone="primary" onClick={() => setPartyDialog({ row: null })}>
                + New User
              </Button>
            }
          >
            <input
              type="search"
              className="tv-kit-input tv-parties-search"
              placeholder="Search..."
              aria-label="Search parties"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </Toolbar>
          <Table className="tv-parties-table">
              <thead>
                <tr>
                  {['NAME / TITLE', 'EMAIL', 'ASSIGNED ROLES', 'PHONES', 'ADDRESS', 'GROUP', 'STATUS', 'ACTIONS'].map(
                    (head) => (
                      <th key={head}>{head}</th>
                    ),
                  )}
                </tr>
              </thead>
              <tbody>
                {page.rows.map((row) => (
                  <tr key={row.id}>
                    <td>
                      <div className="tv-parties-name">{row.name}</div>
                      <div className="tv-parties-muted">{row.job_title ?? ''}</div>
                    </td>
                    <td>{row.email ?? ''}</td>
                    <td>
                      {typesOf(row.all_roles).map((type) => (
                        <Badge key={type} tone="info" shape="tag" className="tv-parties-type">
                          {type.toUpperCase()}
                        </Badge>
                      ))}
                    </td>
                    <td>
                      <div>P: {row.phone ?? ''}</div>
                      <div>M: {row.mobile ?? ''}</div>
                    </td>
                    <td>
                      <div>{row.address_line1 ?? ''}</div>
                      <div className="tv-parties-muted">
                        {row.city ?? ''}, {row.state ?? ''}
                      </div>
                    </td>
                    <td>{row.group_name ?? 'General'}</td>
                    <td>
                      <Badge tone={row.is_active ? 'good' : 'muted'} shape="tag" className="tv-parties-status">
                        {row.is_active ? 'Active' : 'Inactive'}
                      </Badge>
                    </td>
                    <td>
                      <button type="button" className="tv-parties-link" onClick={() => setPartyDialog({ row })}>
                        EDIT
                      </button>
                      <button type="button" className="tv-parties-link is-danger" onClick={() => void removeParty(row)}>
                        DEL
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
          </Table>
          <PartyPager offset={offset} shown={page.rows.length} total={page.total} onOffset={setOffset} />
        </section>
      ) : (
        <section>
          <Toolbar>
            <Button tone="primary" onClick={() => setGroupDialog({ group: null })}>
              + Create New Group
            </Button>
          </Toolbar>
          <Table className="tv-parties-table">
              <thead>
                <tr>
                  <th>GROUP NAME</th>
                  <th>PARENT CATEGORY</th>
                  <th>ACTIONS</th>
                </tr>
              </thead>
              <tbody>
                {groupPage.rows.map((group) => (
                  <tr key={group.id}>
                    <td className="tv-parties-name">{group.name}</td>
                    <td>{group.company_id}</td>
                    <td>
                      <button type="button" className="tv-parties-link" onClick={() => setGroupDialog({ group })}>
                        EDIT
                      </button>
                      <button type="button" className="tv-parties-link is-danger" onClick={() => void removeGroup(group)}>
                        DEL
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
          </Table>
          <PartyPager offset={groupOffset} shown={groupPage.rows.length} total={groupPage.total} onOffset={setGroupOffset} />
        </section>
      )}

      <UserEntryModal
        show={partyDialog !== null}
        onHide={() => setPartyDialog(null)}
        onUserAdded={reloadAll}
        editData={partyDialog?.row ?? null}
        roles={groups}
        branchId={branchId}
      />
      <RoleGroupModal
        show={groupDialog !== null}
        onHide={() => setGroupDialog(null)}
        onRoleAdded={reloadAll}
        editRole={groupDialog?.group ?? null}
      />
    </div>
  );
}

// The directory keeps an offset; the pager counts pages of PAGE_SIZE rows.
function PartyPager({
  offset,
  shown,
  total,
  onOffset,
}: {
  offset: number;
  shown: number;
  total: number;
  onOffset: (offset: number) => void;
}) {
  return (
    <Pager
      text="rows"
      page={Math.floor(offset / PAGE_SIZE)}
      pageSize={PAGE_SIZE}
      shown={shown}
      total={total}
      onPage={(page) => onOffset(page * PAGE_SIZE)}
    />
  );
}
