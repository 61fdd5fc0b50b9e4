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

-- A user's rights, project rights and memberships: the row's company and the user's company.
CREATE TRIGGER IF NOT EXISTS SvrGuard_sys004_company_insert BEFORE INSERT ON sys004
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = NEW.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys004_company_update BEFORE UPDATE ON sys004
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID IN (OLD.UserID, NEW.UserID) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys004_company_delete BEFORE DELETE ON sys004
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = OLD.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys020_company_insert BEFORE INSERT ON sys020
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = NEW.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys020_company_update BEFORE UPDATE ON sys020
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID IN (OLD.UserID, NEW.UserID) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_sys020_company_delete BEFORE DELETE ON sys020
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = OLD.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_Sys030_company_insert BEFORE INSERT ON Sys030
WHEN vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = NEW.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_Sys030_company_update BEFORE UPDATE ON Sys030
WHEN vt_guard_company(OLD.ComID) = 0 OR vt_guard_company(NEW.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID IN (OLD.UserID, NEW.UserID) AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;

CREATE TRIGGER IF NOT EXISTS SvrGuard_Sys030_company_delete BEFORE DELETE ON Sys030
WHEN vt_guard_company(OLD.ComID) = 0
  OR EXISTS (SELECT 1 FROM sys001 u WHERE u.AutoID = OLD.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(ABORT, 'Access denied: the users, groups and rights of another company are not changed here.');
END;
