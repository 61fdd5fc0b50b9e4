-- The demo bill of the framework's bill table SampleBill: its accounting month and stamp.
UPDATE SampleBill SET JSYear = 2024, JSMonth = 3, AudiFlag = 0, Machid = '1{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}'
WHERE PKID = '{5A3E0C1D-7B2F-4C8E-9D61-0F2B7A4C9E01}';
