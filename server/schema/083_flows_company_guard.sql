-- The users' save removes disabled and deleted users from every approval step ("delete
-- FlowStepPerson where userid not in (select userid from sys001 ...)"). A user who sees only some
-- companies' users reads the others as absent: their steps are kept, not removed. Written to run
-- again at every start, like 082_users_company_guard.sql.
CREATE TRIGGER IF NOT EXISTS SvrGuard_FlowStepPerson_company_delete BEFORE DELETE ON FlowStepPerson
WHEN EXISTS (SELECT 1 FROM sys001 u WHERE u.UserID = OLD.UserID AND vt_guard_company(u.ComID) = 0)
BEGIN
  SELECT RAISE(IGNORE);
END;
