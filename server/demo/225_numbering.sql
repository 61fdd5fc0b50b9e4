-- The demo sequences of company and project kinds that earlier files wrote the earlier way (the
-- kind as the name, company and project beside it) move to the names the server now issues them
-- under, with the numbers they have drawn (the same steps as schema/225_numbering.sql).
UPDATE Sys006 SET sName = ComID || ProjID || sName
 WHERE (ComID <> '' OR ProjID <> '') AND substr(sName, 1, length(ComID || ProjID)) <> ComID || ProjID;
UPDATE Sys006 SET CurID = (SELECT max(ifnull(s.CurID, 0)) FROM Sys006 s WHERE s.sName = Sys006.sName)
 WHERE EXISTS (SELECT 1 FROM Sys006 s WHERE s.sName = Sys006.sName AND s.rowid <> Sys006.rowid);
DELETE FROM Sys006 WHERE EXISTS (SELECT 1 FROM Sys006 s WHERE s.sName = Sys006.sName AND s.rowid < Sys006.rowid);
