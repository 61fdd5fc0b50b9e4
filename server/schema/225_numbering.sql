-- Numbering sequences are keyed by their name alone: a name has one row, so the numbering window's
-- duplicate check by name holds. A company's and project's document numbers (GetID) run under the
-- name company id + project id + kind. Rows kept the earlier way (the kind as the name, company and
-- project beside it) move to that name; where two rows meet under one name the older row stays with
-- the highest number either has drawn.
UPDATE Sys006 SET sName = ComID || ProjID || sName
 WHERE (ComID <> '' OR ProjID <> '') AND substr(sName, 1, length(ComID || ProjID)) <> ComID || ProjID;
UPDATE Sys006 SET CurID = (SELECT max(ifnull(s.CurID, 0)) FROM Sys006 s WHERE s.sName = Sys006.sName)
 WHERE EXISTS (SELECT 1 FROM Sys006 s WHERE s.sName = Sys006.sName AND s.rowid <> Sys006.rowid);
DELETE FROM Sys006 WHERE EXISTS (SELECT 1 FROM Sys006 s WHERE s.sName = Sys006.sName AND s.rowid < Sys006.rowid);
CREATE UNIQUE INDEX Sys006_name ON Sys006 (sName);
