-- Users, groups and rights of the companies a user may see: whoever holds the users, groups or
-- rights windows' rights changes only the rows of those companies (the own company, the companies
-- below it and the further company of sys001.OtherCompID; administrators and the server's own work
-- every company), and only rows of users of those companies. Clients read these tables through
-- views of the same names that hold the same rows (guard.cpp). Written to run again at every start
-- (a data folder of an older server gets the triggers too).

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys001_company_insert BEFORE INSERT ON sys001
WHEN vt_guard_company(NEW.ComID) = 0 OR (ifnull(NEW.OtherCompID, '') <> '' AND vt_guard_company(NEW.OtherCompID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys001_company_update BEFORE UPDATE ON sys001
WHEN (vt_guard_company(OLD.ComID) = 0 AND vt_guard_own(OLD.UserID) = 0)
  OR (NEW.ComID IS NOT OLD.ComID AND vt_guard_company(NEW.ComID) = 0)
  OR (NEW.OtherCompID IS NOT OLD.OtherCompID AND ifnull(NEW.OtherCompID, '') <> '' AND vt_guard_company(NEW.OtherCompID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys001_company_delete BEFORE DELETE ON sys001
WHEN vt_guard_company(OLD.ComID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

-- Groups and group rights: the group's company.
CREATE TRIGGER IF NOT EXISTS SvrGuard_sys002_company_insert BEFORE INSERT ON sys002
WHEN vt_guard_company(NEW.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys002_company_update BEFORE UPDATE ON sys002
WHEN vt_guard_company(OLD.comID) = 0 OR vt_guard_company(NEW.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys002_company_delete BEFORE DELETE ON sys002
WHEN vt_guard_company(OLD.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys003_company_insert BEFORE INSERT ON sys003
WHEN vt_guard_company(NEW.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys003_company_update BEFORE UPDATE ON sys003
WHEN vt_guard_company(OLD.comID) = 0 OR vt_guard_company(NEW.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys003_company_delete BEFORE DELETE ON sys003
WHEN vt_guard_company(OLD.comID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

-- A user's rights, project rights and memberships: the row's company and the user's company. A
-- stored id names its user whatever its letter case and trailing blanks: a row of "53433031 " is
-- one of the user 53433031.
DROP TRIGGER IF EXISTS SvrGuard_sys004_company_insert;
CREATE TRIGGER SvrGuard_sys004_company_insert BEFORE INSERT ON sys004
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(NEW.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_sys004_company_update;
CREATE TRIGGER SvrGuard_sys004_company_update BEFORE UPDATE ON sys004
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) COLLATE NOCASE IN (rtrim(OLD.UserID), rtrim(NEW.UserID)) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_sys004_company_delete;
CREATE TRIGGER SvrGuard_sys004_company_delete BEFORE DELETE ON sys004
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(OLD.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_sys020_company_insert;
CREATE TRIGGER SvrGuard_sys020_company_insert BEFORE INSERT ON sys020
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(NEW.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_sys020_company_update;
CREATE TRIGGER SvrGuard_sys020_company_update BEFORE UPDATE ON sys020
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) COLLATE NOCASE IN (rtrim(OLD.UserID), rtrim(NEW.UserID)) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_sys020_company_delete;
CREATE TRIGGER SvrGuard_sys020_company_delete BEFORE DELETE ON sys020
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(OLD.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_Sys030_company_insert;
CREATE TRIGGER SvrGuard_Sys030_company_insert BEFORE INSERT ON Sys030
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(NEW.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_Sys030_company_update;
CREATE TRIGGER SvrGuard_Sys030_company_update BEFORE UPDATE ON Sys030
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) COLLATE NOCASE IN (rtrim(OLD.UserID), rtrim(NEW.UserID)) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

DROP TRIGGER IF EXISTS SvrGuard_Sys030_company_delete;
CREATE TRIGGER SvrGuard_Sys030_company_delete BEFORE DELETE ON Sys030
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE rtrim(u.AutoID) = rtrim(OLD.UserID) COLLATE NOCASE AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

-- A user who may not write sys001 (the password window's update of the own record) finds no row of
-- a company he may not see: such rows are passed over, neither refused nor changed, so that no
-- refusal tells him that a hidden row matched his condition. Writers of sys001 get the refusals
-- above. Created last at every start: SQLite runs the newest trigger first.
DROP TRIGGER IF EXISTS SvrGuard_sys001_hidden_update;
CREATE TRIGGER SvrGuard_sys001_hidden_update BEFORE UPDATE ON sys001
WHEN vt_guard_self(OLD.UserID) = 0 AND vt_guard_company(OLD.ComID) = 0
BEGIN
  SELECT RAISE(IGNORE);
END;
