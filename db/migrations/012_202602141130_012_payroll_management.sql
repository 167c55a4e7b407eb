-- Payroll: one payroll per employee and pay month (pay_month is a date,
-- YYYY-MM-DD), its adjustments (fine, bonus or deduction) and the paths of
-- the generated payslip files. Links are plain id columns.

CREATE TABLE IF NOT EXISTS payrolls (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    pay_month TEXT NOT NULL,
    basic_salary REAL DEFAULT 0,
    allowances REAL DEFAULT 0,
    bonus REAL DEFAULT 0,
    deductions REAL DEFAULT 0,
    leave_deduction REAL DEFAULT 0,
    half_day_deduction REAL DEFAULT 0,
    overtime_pay REAL DEFAULT 0,
    net_salary REAL DEFAULT 0,
    status TEXT CHECK(status IN ('pending','paid','rejected')) DEFAULT 'pending',
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS payroll_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_id INTEGER NOT NULL,
    adjustment_type TEXT NOT NULL,
    amount REAL NOT NULL,
    remarks TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS payroll_payslips (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payroll_id INTEGER NOT NULL,
    file_path TEXT NOT NULL,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_payroll_employee ON payrolls(employee_id, pay_month);
