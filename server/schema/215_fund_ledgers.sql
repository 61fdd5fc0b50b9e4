-- The receipt and payment voucher list: every voucher of Fina001 with the sums of its lines'
-- receipts (sr) and payments (zc); IsHZ marks a red reversal.
CREATE VIEW VIEW_Fina001 AS
SELECT a.*,
       (SELECT sum(ifnull(b.ReceiptMoney, 0)) FROM Fina0011 b WHERE b.MachID = a.MachID) AS sr,
       (SELECT sum(ifnull(b.PayMoney, 0)) FROM Fina0011 b WHERE b.MachID = a.MachID) AS zc
  FROM Fina001 a;
