-- Approval flows and attachments: the attachment rows of translog (schema 090) are deleted softly:
-- the flag, who deleted them and when.
ALTER TABLE translog ADD COLUMN isdelete BIT DEFAULT 0;
ALTER TABLE translog ADD COLUMN OperaterID VARCHAR(60) COLLATE NOCASE;
ALTER TABLE translog ADD COLUMN UpdateTime DATETIME;
