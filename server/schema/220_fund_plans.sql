-- Fund plans: the columns of the fund plan list (jh001 is made by the contracts' schema).
ALTER TABLE jh001 ADD COLUMN ReportNo INTEGER;
ALTER TABLE jh001 ADD COLUMN qcje DECIMAL(18,2);
ALTER TABLE jh001 ADD COLUMN qmje DECIMAL(18,2);
