-- A client's unbilled work in process (:client, e.g. '100.01'): hours and amount of
-- its unbilled fees (progress fees aside), its unbilled expenses and advances.
SELECT
  (SELECT COALESCE(SUM(f.hours), 0) / 100.0 FROM fees f
   WHERE f.client_record = c.record AND f.entryStatus <> 'D' AND f.billCode NOT IN ('1', '2')
     AND f.feeKind <> '6' AND f.transferredFlag <> 'Y') AS hours,
  (SELECT COALESCE(SUM(f.amount), 0) / 100.0 FROM fees f
   WHERE f.client_record = c.record AND f.entryStatus <> 'D' AND f.billCode NOT IN ('1', '2')
     AND f.feeKind <> '6' AND f.transferredFlag <> 'Y') AS fees,
  (SELECT COALESCE(SUM(e.amount), 0) / 100.0 FROM costs e
   WHERE e.client_record = c.record AND e.entryStatus <> 'D' AND e.billCode NOT IN ('1', '2')
     AND e.entryKind NOT IN ('1', '2', '3') AND e.transferredFlag <> 'Y'
     AND e.costType = 'E') AS expenses,
  (SELECT COALESCE(SUM(e.amount), 0) / 100.0 FROM costs e
   WHERE e.client_record = c.record AND e.entryStatus <> 'D' AND e.billCode NOT IN ('1', '2')
     AND e.entryKind NOT IN ('1', '2', '3') AND e.transferredFlag <> 'Y'
     AND e.costType <> 'E') AS advances
FROM clients c WHERE c.clientNumber = :client;
