-- The material lines of the measured items carry their item's date: the monthly material analysis
-- ("月材料分析表") narrows its cumulative lines by date range with the same condition as its items
-- (a.JSDate). A line written without a date takes the date of its item of the same month.
ALTER TABLE cost133 ADD COLUMN JSDate DATETIME;
ALTER TABLE cost233 ADD COLUMN JSDate DATETIME;
CREATE TRIGGER cost133_item_date AFTER INSERT ON cost133 WHEN new.JSDate IS NULL
BEGIN
  UPDATE cost133 SET JSDate = (SELECT c.JSDate FROM Cost001 c WHERE c.MachID = new.MachID AND c.JSYear = new.jsyear
                                AND c.JSMonth = new.jsmonth AND c.JSDate IS NOT NULL LIMIT 1)
   WHERE AID = new.AID;
END;
CREATE TRIGGER cost233_item_date AFTER INSERT ON cost233 WHEN new.JSDate IS NULL
BEGIN
  UPDATE cost233 SET JSDate = (SELECT c.JSDate FROM Cost020 c WHERE c.MachID = new.MachID AND c.JSYear = new.jsyear
                                AND c.JSMonth = new.jsmonth AND c.JSDate IS NOT NULL LIMIT 1)
   WHERE AID = new.AID;
END;
