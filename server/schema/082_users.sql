-- Users, groups and rights: the server's own checks of what the users, groups, rights, system
-- objects and numbering windows write (guard.cpp supplies the vt_guard_* functions).

-- The window whose add, edit or delete right lets a user write the table besides the
-- administrators ("right": ColumnName names the system object, Sys005.objectname).
INSERT INTO SvrGuardPolicy (TableName, ColumnName, Rule, MinUserLevel, MinDataLevel) VALUES
  ('sys001', '系统用户', 'right', NULL, NULL),
  ('sys001', '权限查看', 'right', NULL, NULL),
  ('Sys030', '系统用户', 'right', NULL, NULL),
  ('sys020', '系统用户', 'right', NULL, NULL),
  ('sys020', '权限查看', 'right', NULL, NULL),
  ('sys002', '系统用户组', 'right', NULL, NULL),
  ('sys003', '系统用户组', 'right', NULL, NULL),
  ('sys004', '系统用户组', 'right', NULL, NULL),
  ('sys004', '权限查看', 'right', NULL, NULL),
  ('Sys005', '系统对象', 'right', NULL, NULL),
  ('Sys006', '', 'write', NULL, NULL),
  ('Sys006', '系统编号', 'right', NULL, NULL);

-- Levels: nobody grants a project, data or audit level above the own, nor changes or deletes
-- another user whose levels are above the own (administrators excepted).
CREATE TRIGGER SvrGuard_sys001_levels_insert BEFORE INSERT ON sys001
WHEN vt_guard_levels(NEW.UserLevel, NEW.DataLevel, NEW.AudiLevel) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 您无权授予这么高的数据访问等级!请检查！');
END;

CREATE TRIGGER SvrGuard_sys001_levels_update BEFORE UPDATE ON sys001
WHEN (NEW.UserLevel IS NOT OLD.UserLevel OR NEW.DataLevel IS NOT OLD.DataLevel OR NEW.AudiLevel IS NOT OLD.AudiLevel)
  AND vt_guard_levels(NEW.UserLevel, NEW.DataLevel, NEW.AudiLevel) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 您无权授予这么高的数据访问等级!请检查！');
END;

CREATE TRIGGER SvrGuard_sys001_higher_update BEFORE UPDATE ON sys001
WHEN vt_guard_levels(OLD.UserLevel, OLD.DataLevel, OLD.AudiLevel) = 0 AND vt_guard_own(OLD.UserID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 不允许修改高等级用户资料!');
END;

CREATE TRIGGER SvrGuard_sys001_higher_delete BEFORE DELETE ON sys001
WHEN vt_guard_levels(OLD.UserLevel, OLD.DataLevel, OLD.AudiLevel) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 不允许删除高等级用户资料!');
END;

-- Only an administrator creates a login "admin" or "001" or renames a login to one of them; the
-- stored id holds at most 20 characters (a login name of at most 10 characters).
CREATE TRIGGER SvrGuard_sys001_admin_insert BEFORE INSERT ON sys001
WHEN upper(trim(NEW.UserID)) IN ('ADMIN', '001') AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: only an administrator creates the login admin or 001.');
END;

CREATE TRIGGER SvrGuard_sys001_admin_update BEFORE UPDATE OF UserID ON sys001
WHEN upper(trim(NEW.UserID)) IN ('ADMIN', '001') AND upper(NEW.UserID) <> upper(OLD.UserID) AND vt_guard_admin() = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: only an administrator creates the login admin or 001.');
END;

CREATE TRIGGER SvrGuard_sys001_autoid_insert BEFORE INSERT ON sys001
WHEN length(NEW.AutoID) > 20
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 登陆名过长：系统自动编号最多20个字符！');
END;

CREATE TRIGGER SvrGuard_sys001_autoid_update BEFORE UPDATE OF AutoID ON sys001
WHEN length(NEW.AutoID) > 20
BEGIN
  SELECT RAISE(ABORT, 'Access denied: 登陆名过长：系统自动编号最多20个字符！');
END;

-- A renamed login takes its memberships, project rights and rights along, in the same save.
CREATE TRIGGER SvrGuard_sys001_rename AFTER UPDATE OF AutoID ON sys001
WHEN ifnull(OLD.AutoID, '') <> '' AND ifnull(NEW.AutoID, '') <> '' AND OLD.AutoID <> NEW.AutoID
BEGIN
  UPDATE Sys030 SET UserID = NEW.AutoID WHERE UserID = OLD.AutoID;
  UPDATE sys020 SET UserID = NEW.AutoID WHERE UserID = OLD.AutoID;
  UPDATE sys004 SET UserID = NEW.AutoID WHERE UserID = OLD.AutoID;
END;

-- Clients read the password as NULL; a NULL written back (a copied or re-sent row) keeps the
-- stored password. An empty text clears it.
CREATE TRIGGER SvrGuard_sys001_password_kept AFTER UPDATE OF sPassword ON sys001
WHEN NEW.sPassword IS NULL AND OLD.sPassword IS NOT NULL
BEGIN
  UPDATE sys001 SET sPassword = OLD.sPassword WHERE rowid = NEW.rowid;
END;
