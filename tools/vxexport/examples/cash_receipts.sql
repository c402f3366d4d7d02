-- Cash receipts of every client with a primary timekeeper, as the cash receipts
-- report totals them: unbilled payments of the cost/payment chains and the payment
-- entries of the ledgers, deleted entries left out.
SELECT SUM(amount) / 100.0 AS total_payments FROM (
  SELECT p.amount FROM costs p JOIN clients c ON c.record = p.client_record
  WHERE c.primaryTimekeeper > 0 AND p.entryKind IN ('1', '2', '3')
    AND p.entryStatus <> 'D' AND p.transferredFlag <> 'Y'
  UNION ALL
  SELECT l.paymentAmount FROM ledger_payments l JOIN clients c ON c.record = l.client_record
  WHERE c.primaryTimekeeper > 0 AND l.ledgerStatus <> 'D'
);
