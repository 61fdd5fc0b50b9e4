-- The server's own access policy, read by the authorizer of every connection that serves a client
-- (server/src/guard.cpp). Clients never write this table.
--
-- Rule "write": only administrators ("Admin", "001") write the table, or a user whose UserLevel and
--   DataLevel reach MinUserLevel and MinDataLevel (both NULL: administrators only).
-- Rule "hidden": no client reads the column; it reads as NULL in every statement a client sends.
-- Rule "ownrecord": a user who may not write the table still updates this column in the own record
--   (the password window); trigger SvrGuard_sys001_own refuses other records.
CREATE TABLE SvrGuardPolicy (
  TableName     VARCHAR(60) COLLATE NOCASE NOT NULL,
  ColumnName    VARCHAR(60) COLLATE NOCASE NOT NULL DEFAULT '',
  Rule          VARCHAR(20) COLLATE NOCASE NOT NULL,
  MinUserLevel  INTEGER,
  MinDataLevel  INTEGER,
  PRIMARY KEY (TableName, ColumnName, Rule)
);

INSERT INTO SvrGuardPolicy (TableName, ColumnName, Rule, MinUserLevel, MinDataLevel) VALUES
  ('sys001', '', 'write', NULL, NULL),
  ('sys002', '', 'write', NULL, NULL),
  ('sys003', '', 'write', NULL, NULL),
  ('sys004', '', 'write', NULL, NULL),
  ('Sys005', '', 'write', NULL, NULL),
  ('sys020', '', 'write', NULL, NULL),
  ('Sys030', '', 'write', NULL, NULL),
  ('CurSoftInfo', '', 'write', 88, 11),
  ('DownLoadFileLog', '', 'write', 88, 11),
  ('Sys090', '', 'write', NULL, 9),
  ('sys001', 'sPassword', 'hidden', NULL, NULL),
  ('sys001', 'Secret', 'hidden', NULL, NULL),
  ('sys001', 'Secret2', 'hidden', NULL, NULL),
  ('sys001', 'sPassword', 'ownrecord', NULL, NULL),
  ('sys001', 'Tel', 'ownrecord', NULL, NULL),
  ('sys001', 'QQ', 'ownrecord', NULL, NULL);

-- A user without the right to write sys001 changes only the own record.
CREATE TRIGGER SvrGuard_sys001_own BEFORE UPDATE OF sPassword, Tel, QQ ON sys001
WHEN vt_guard_self(OLD.UserID) = 0
BEGIN
  SELECT RAISE(ABORT, 'Access denied: a user changes only the own password, phone and QQ number.');
END;

-- A written password (the digest the client's login compares) is kept in the slow salted form.
CREATE TRIGGER SvrGuard_sys001_password_insert AFTER INSERT ON sys001
WHEN ifnull(NEW.sPassword, '') <> '' AND substr(NEW.sPassword, 1, 14) <> 'pbkdf2-sha256$'
BEGIN
  UPDATE sys001 SET sPassword = vt_password_store(NEW.sPassword) WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER SvrGuard_sys001_password_update AFTER UPDATE OF sPassword ON sys001
WHEN ifnull(NEW.sPassword, '') <> '' AND substr(NEW.sPassword, 1, 14) <> 'pbkdf2-sha256$'
BEGIN
  UPDATE sys001 SET sPassword = vt_password_store(NEW.sPassword) WHERE rowid = NEW.rowid;
END;
