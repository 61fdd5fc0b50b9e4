-- A cheque bill is deleted whole as the other bills are (240_bill_lines.sql): its lines go with its
-- header, in the statement that deletes the header.
CREATE TRIGGER IF NOT EXISTS ZP001_ZP0011_lines AFTER DELETE ON ZP001 WHEN old.MachID IS NOT NULL
BEGIN
  DELETE FROM ZP0011 WHERE MachID = old.MachID;
END;
