#pragma once
// The 100,000-row table that the server benchmarks open, page and sort, and that the packet golden
// test writes: one definition, so the golden bytes are those of the rows the benchmarks time.

namespace veltrane::server::testdata {

inline constexpr int kBenchRows = 100000;

// SQLite text: the table, the index a list window's "order by JSDate, AID" walks, and the rows.
inline constexpr const char* kBenchRowsScript = R"(
CREATE TABLE BenchRows (
  AID INTEGER PRIMARY KEY AUTOINCREMENT, MachID VARCHAR(50) COLLATE NOCASE, ComID VARCHAR(20) COLLATE NOCASE,
  ProjID VARCHAR(50) COLLATE NOCASE, MaterialID VARCHAR(30) COLLATE NOCASE, MaterialName VARCHAR(100) COLLATE NOCASE,
  Unit VARCHAR(10) COLLATE NOCASE, Total DECIMAL(18,4), Price DECIMAL(18,4), TotalMoney DECIMAL(18,2),
  JSDate DATETIME, JSYear INTEGER, JSMonth INTEGER, IsAudi BIT DEFAULT 0, OperaterID VARCHAR(20) COLLATE NOCASE,
  UpdateTime DATETIME);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO BenchRows (MachID, ComID, ProjID, MaterialID, MaterialName, Unit, Total, Price, TotalMoney, JSDate, JSYear,
                       JSMonth, IsAudi, OperaterID, UpdateTime)
SELECT printf('%d$@%08X-1F2E-4D3C-8B7A-%012d', i, i * 2654435761 % 4294967296, i), '01', '01001G',
       printf('M%06d', i % 5000), '螺纹钢 HRB400 Φ' || (i % 32 + 6) || 'mm', '吨', (i % 997) * 0.125, 3850.5 + i % 100,
       round(((i % 997) * 0.125) * (3850.5 + i % 100), 2), date('2024-01-01', '+' || (i % 365) || ' days'), 2024,
       1 + i % 12, i % 2, '系统管理员', datetime('2024-06-01 08:30:00', '+' || i || ' seconds')
FROM n;
CREATE INDEX BenchRowsByComDate ON BenchRows (ComID, JSDate, AID);)";

}  // namespace veltrane::server::testdata
