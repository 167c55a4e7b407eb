-- Staff records: departments, designations, employees (each a user), daily
-- attendance, leave requests, performance reviews, documents and skills.
-- Links are plain id columns; employees are soft-deleted through deleted_at.

CREATE TABLE IF NOT EXISTS hrm_departments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hrm_designations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hrm_employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    company_id INTEGER,
    branch_id INTEGER,
    team_id INTEGER,
    department_id INTEGER,
    designation_id INTEGER,
    employee_code TEXT UNIQUE,
    joining_date TEXT,
    date_of_birth TEXT,
    gender TEXT CHECK(gender IN ('male','female','other')),
    marital_status TEXT,
    blood_group TEXT,
    is_active INTEGER DEFAULT 1,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    deleted_at DATETIME
);

CREATE TABLE IF NOT EXISTS hrm_attendance (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    attendance_date TEXT NOT NULL,
    check_in_at DATETIME,
    check_out_at DATETIME,
    check_in_location TEXT,
    check_out_location TEXT,
    status TEXT CHECK(status IN ('present','absent','half_day','leave')) DEFAULT 'present',
    hours_worked REAL,
    overtime_hours REAL,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(employee_id, attendance_date)
);

CREATE TABLE IF NOT EXISTS hrm_leaves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    approved_by INTEGER,
    leave_type TEXT CHECK(leave_type IN ('casual','sick','annual','maternity','paternity','unpaid','half_day')),
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    reason TEXT,
    status TEXT CHECK(status IN ('pending','approved','rejected')) DEFAULT 'pending',
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hrm_performance (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    reviewed_by INTEGER,
    objectives TEXT,
    achievements TEXT,
    rating INTEGER,
    feedback TEXT,
    review_date TEXT,
    is_synced INTEGER DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hrm_employee_documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    document_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    document_type TEXT,
    is_synced INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS hrm_employee_skills (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL,
    skill_name TEXT NOT NULL,
    certification TEXT,
    certified_at TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
