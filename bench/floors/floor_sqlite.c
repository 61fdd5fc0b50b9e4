/* floor_sqlite: plain SQLite's own time for what the program's server does on the same database,
 * written apart from the project (no header and no library of it; only libsqlite3).
 *
 * How the floor is made:
 *   floor_sqlite query DB ROUNDS SQL [SQL...]
 *     runs the texts in turn (round k runs text k modulo their number), stepping every row and
 *     reading every column (a text's bytes are summed), on a connection of its own opened once;
 *   floor_sqlite inserts DB ROUNDS LINES
 *     writes one bill into Oper002 and LINES lines into Oper0021 in one transaction through two
 *     prepared statements, every column the benchmark's bill sets bound, as a saved bill is
 *     written; the rows are deleted again after each round (not timed).
 * The connection has the program's server's settings that bear on these (WAL and synchronous
 * NORMAL for the inserts; a memory-mapped file, two sorter threads and temporary tables in memory
 * for the queries).
 * It prints one JSON object: the rounds' minimum and median in milliseconds and the rows read.
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "floor_clock.h"

static void guard_admin(sqlite3_context* c, int argc, sqlite3_value** argv) {
    (void)argc;
    (void)argv;
    sqlite3_result_int(c, 1);
}

static void fail(sqlite3* db, const char* what) {
    fprintf(stderr, "floor_sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    exit(1);
}

static long long step_all(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) fail(db, sql);
    const int cols = sqlite3_column_count(st);
    long long rows = 0, touched = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < cols; ++i) switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: touched += sqlite3_column_int64(st, i); break;
                case SQLITE_FLOAT: touched += (long long)sqlite3_column_double(st, i); break;
                case SQLITE_TEXT: touched += sqlite3_column_bytes(st, i) + sqlite3_column_text(st, i)[0]; break;
                default: break;
            }
    }
    sqlite3_finalize(st);
    if (touched == 42) fputc(' ', stderr); /* keeps the reads */
    return rows;
}

static void exec(sqlite3* db, const char* sql) {
    char* err = NULL;
    if (sqlite3_exec(db, sql, NULL, NULL, &err) != SQLITE_OK) {
        fprintf(stderr, "floor_sqlite: %s: %s\n", sql, err);
        exit(1);
    }
}

static void insert_bill(sqlite3* db, int round, int lines) {
    char machid[64];
    snprintf(machid, sizeof machid, "FLOOR-BILL-%d", round);
    sqlite3_stmt *bill = NULL, *line = NULL;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO Oper002 (MachID, BillNO, ComID, ProjID, OperType, itype, JSYear, JSMonth, JSDate, CGComID, CGComName, "
                           "OperaterID, UpdateTime, IsAudi, isDelete) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &bill, NULL) != SQLITE_OK)
        fail(db, "insert into Oper002");
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO Oper0021 (PKID, MachID, ComID, ProjID, OperType, CGComID, MaterialID, sName, TheType, TheUnit, Price, "
                           "Total, TotalMoney, SycTotal, OperaterID, UpdateTime) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &line, NULL) != SQLITE_OK)
        fail(db, "insert into Oper0021");
    exec(db, "BEGIN");
    sqlite3_bind_text(bill, 1, machid, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(bill, 2, "RK-FLOOR", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 3, "01", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 4, "01001G", -1, SQLITE_STATIC);
    sqlite3_bind_int(bill, 5, 0);
    sqlite3_bind_int(bill, 6, 0);
    sqlite3_bind_int(bill, 7, 2025);
    sqlite3_bind_int(bill, 8, 6);
    sqlite3_bind_text(bill, 9, "2025-06-15 00:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 10, "S001", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 11, "供应商1", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 12, "Admin", -1, SQLITE_STATIC);
    sqlite3_bind_text(bill, 13, "2025-06-15 08:00:00", -1, SQLITE_STATIC);
    sqlite3_bind_int(bill, 14, 0);
    sqlite3_bind_int(bill, 15, 0);
    if (sqlite3_step(bill) != SQLITE_DONE) fail(db, "bill");
    char pkid[96], material[32], name[64], type[32];
    for (int i = 0; i < lines; ++i) {
        snprintf(pkid, sizeof pkid, "%s-%d", machid, i);
        snprintf(material, sizeof material, "M%05d", i % 500);
        snprintf(name, sizeof name, "螺纹钢 HRB400 %d", i % 500);
        snprintf(type, sizeof type, "Φ%dmm", 6 + i % 32);
        sqlite3_reset(line);
        sqlite3_bind_text(line, 1, pkid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, machid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, "01", -1, SQLITE_STATIC);
        sqlite3_bind_text(line, 4, "01001G", -1, SQLITE_STATIC);
        sqlite3_bind_int(line, 5, 0);
        sqlite3_bind_text(line, 6, "S001", -1, SQLITE_STATIC);
        sqlite3_bind_text(line, 7, material, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 8, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 9, type, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 10, "吨", -1, SQLITE_STATIC);
        sqlite3_bind_double(line, 11, 3850.5);
        sqlite3_bind_double(line, 12, 1 + i % 7);
        sqlite3_bind_double(line, 13, 3850.5 * (1 + i % 7));
        sqlite3_bind_double(line, 14, 1 + i % 7);
        sqlite3_bind_text(line, 15, "Admin", -1, SQLITE_STATIC);
        sqlite3_bind_text(line, 16, "2025-06-15 08:00:00", -1, SQLITE_STATIC);
        if (sqlite3_step(line) != SQLITE_DONE) fail(db, "line");
    }
    exec(db, "COMMIT");
    sqlite3_finalize(bill);
    sqlite3_finalize(line);
}

int main(int argc, char** argv) {
    if (argc < 5 || (strcmp(argv[1], "query") && strcmp(argv[1], "inserts"))) {
        fprintf(stderr, "usage: floor_sqlite query DB ROUNDS SQL [SQL...] | floor_sqlite inserts DB ROUNDS LINES\n");
        return 2;
    }
    const int rounds = atoi(argv[3]) > 0 ? atoi(argv[3]) : 1;
    sqlite3* db = NULL;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) fail(db, argv[2]);
    sqlite3_busy_timeout(db, 30000);
    /* The database's triggers ask whether the writer is an administrator; the floor writes as the
     * server's own code does, which they let through. */
    if (sqlite3_create_function(db, "vt_guard_admin", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, NULL, guard_admin, NULL, NULL) != SQLITE_OK)
        fail(db, "vt_guard_admin");
    double* ms = calloc((size_t)rounds, sizeof *ms);
    long long rows = 0;
    const int inserts = strcmp(argv[1], "inserts") == 0;
    if (inserts) {
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        exec(db, "PRAGMA temp_store=MEMORY");
    } else {
        exec(db, "PRAGMA mmap_size=2147418112; PRAGMA threads=2; PRAGMA temp_store=MEMORY");
        step_all(db, argv[4]); /* the file into the page cache, as the server's first query did */
    }
    for (int r = 0; r < rounds; ++r) {
        const double t0 = now_ms();
        if (inserts) {
            insert_bill(db, r, atoi(argv[4]));
            rows = atoi(argv[4]);
        } else {
            rows = step_all(db, argv[4 + r % (argc - 4)]);
        }
        ms[r] = now_ms() - t0;
        if (inserts) {
            char del[256];
            snprintf(del, sizeof del, "DELETE FROM Oper0021 WHERE MachID='FLOOR-BILL-%d'; DELETE FROM Oper002 WHERE MachID='FLOOR-BILL-%d'", r, r);
            exec(db, del);
        }
    }
    qsort(ms, (size_t)rounds, sizeof *ms, by_value);
    printf("{\"min_ms\": %.3f, \"median_ms\": %.3f, \"rows\": %lld, \"rounds\": %d}\n", ms[0], ms[rounds / 2], rows, rounds);
    sqlite3_close(db);
    return 0;
}
