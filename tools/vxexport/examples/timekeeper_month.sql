-- A timekeeper's unbilled fees worked in a month (:timekeeper, e.g. 3; :first and
-- :last, e.g. '2026-12-01' and '2026-12-31'): hours and amount, credits left out.
SELECT COALESCE(SUM(f.hours), 0) / 100.0 AS hours, COALESCE(SUM(f.amount), 0) / 100.0 AS amount
FROM fees f JOIN clients c ON c.record = f.client_record
WHERE f.timekeeperNumber = :timekeeper AND f.entryDate BETWEEN :first AND :last
  AND f.entryStatus <> 'D' AND f.billCode NOT IN ('1', '2') AND f.feeKind <> '6'
  AND f.transferredFlag <> 'Y' AND f.amount > 0 AND c.primaryTimekeeper > 0;
