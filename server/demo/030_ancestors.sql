-- The framework's sample bill window "示例入库单" (the sample bill SampleBill) as a protected object
-- with three audit levels; users get their rights on it through the system's rights windows.

INSERT INTO Sys005 (objectid, classname, objectname, parentid, sysflag, belongForm, IsBill, MulAudi, ActName, IsClose) VALUES
  ('FW01', '', '框架示例', '', 1, '', 0, 0, '框架示例', 0),
  ('FW0101', 'TFrmSampleBill', '示例入库单', 'FW01', 1, 'TFrmSampleBill', 1, 3, '示例入库单', 0);

-- The demo bill's accounting month and stamp.
UPDATE SampleBill SET JSYear = 2024, JSMonth = 3, AudiFlag = 0, Machid = '1{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'
WHERE PKID = '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}';
