/* floor_http: the floor of the server's round trips, written apart from the project (no header and
 * no library of it): a minimal HTTP/1.1 server in C on epoll in a process of its own, and clients
 * on libcurl (the library the program's channel uses) in threads of this process.
 *
 * How the floor is made:
 * - the server is a child process with --threads epoll loops (default 2), each with its own
 *   listening socket on the same port (SO_REUSEPORT), keep-alive connections, non-blocking writes;
 * - with --reply BYTES every POST is answered with that many bytes (the look-up's floor: the same
 *   length of reply as the program's server sends);
 * - with --db FILE every POST body is an SQL text: the server steps its rows with plain SQLite (a
 *   connection of its own per thread), writes them into a packet (a type byte per cell, numbers in
 *   8 bytes, texts with a 4-byte length), compresses it with libdeflate (zlib format, level 1), and
 *   seals it with OpenSSL EVP (Blowfish CBC from the legacy provider, and an HMAC-SHA256 of it);
 *   the connection has the settings of the program's server that bear on reading (memory-mapped
 *   file, two sorter threads, temporary tables in memory); the client checks the HMAC, decrypts, inflates and reads the packet into rows of cells (each
 *   row a block of its own, texts copied), as a dataset would hold them;
 * - with --pages N the SQL text gets " LIMIT 150 OFFSET k*150", k drawn in [0, N) for every call
 *   (the paging floor: SQLite's OFFSET walk);
 * - --clients C threads each make --calls M calls after a common start, --rounds R times;
 * - --server-cpus "6,7" pins the server process to those cores (as the program's server may be).
 *
 * It prints one JSON object: the latency percentiles of the calls (p50_us, p99_us, the median of the
 * rounds, and *_min_* the best round), the calls per second of all clients together (per_s, the
 * median of the rounds, per_s_max the best), a call's mean (ms, min_ms), and with --db the stages
 * (server: sqlite_ms, deflate_ms, seal_ms; client: open_ms, inflate_ms, parse_ms; per call,
 * medians of the rounds), the packet's size (packet_mb) and the reply's (wire_mb).
 *
 *   floor_http --reply 180 --clients 1 --calls 1000 --rounds 5
 *   floor_http --db rows.db --sql "select * from T order by AID" --clients 1 --calls 1 --rounds 5
 */
#define _GNU_SOURCE
#include <curl/curl.h>
#include <sched.h>
#include <errno.h>
#include <libdeflate.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The server and the clients are both built from this program, so seal and open_sealed read the
   same two arrays. The 16 bytes are also the key length handed to the cipher through sizeof kKey. */
static const unsigned char kKey[16] = {0x3B, 0x7E, 0x0A, 0x58, 0xC1, 0xF4, 0x96, 0x2D, 0xE8, 0xA0, 0xB3, 0x5C, 0x7F, 0x1D, 0x2A, 0x94};
static const unsigned char kMacKey[16] = {0xA5, 0xF1, 0xC8, 0x3E, 0x07, 0xB2, 0x9D, 0x46, 0x18, 0xE3, 0xF0, 0xA7, 0xC5, 0xB6, 0xD2, 0x19};

/* Microseconds of the system-wide monotonic clock: times taken in different threads can be
   compared, which main needs when it sets the earliest began against the latest ended. */
static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* Ends the process that calls it with errno's text. In the child that takes down all the serving
   threads at once. */
static void die(const char* what) {
    perror(what);
    exit(1);
}

/* ------------------------------------------------------------------ growing buffers */
typedef struct {
    /* Owned by the buffer and moved by realloc, so a pointer into it holds only until the next
       buf_reserve or buf_add on the same buffer. */
    char* p;
    /* n bytes are in use out of cap allocated. A zeroed buf_t is a valid empty buffer, and setting
       n to 0 empties it while keeping the memory for the next call. */
    size_t n, cap;
} buf_t;

/* Makes room for more bytes after n without changing n. Capacity starts at 4096 and doubles until
   it fits: with n 5000, cap 8192 and more 4000, the need is 9000 and cap becomes 16384. Doubling
   keeps the number of copies small while a large packet grows cell by cell. */
static void buf_reserve(buf_t* b, size_t more) {
    if (b->n + more <= b->cap) return;
    size_t cap = b->cap ? b->cap : 4096;
    while (cap < b->n + more) cap *= 2;
    b->p = realloc(b->p, cap);
    if (!b->p) die("realloc");
    b->cap = cap;
}
/* Appends raw bytes and no terminating NUL, so readers of a buffer must go by n. */
static void buf_add(buf_t* b, const void* data, size_t n) {
    buf_reserve(b, n);
    memcpy(b->p + b->n, data, n);
    b->n += n;
}

/* ------------------------------------------------------------------ the sealed packet */
static const EVP_CIPHER* g_bf;

/* Blowfish lives in the legacy provider. Loading a provider explicitly stops OpenSSL from loading
   the default one by itself, so that is loaded too, for SHA-256. It has to run in a process before
   its threads call seal or open_sealed, which share g_bf. */
static void crypto_init(void) {
    if (!OSSL_PROVIDER_load(NULL, "legacy") || !OSSL_PROVIDER_load(NULL, "default")) {
        fprintf(stderr, "floor_http: OpenSSL's legacy provider is missing\n");
        exit(1);
    }
    g_bf = EVP_CIPHER_fetch(NULL, "BF-CBC", NULL);
    if (!g_bf) {
        fprintf(stderr, "floor_http: no Blowfish\n");
        exit(1);
    }
}

/* iv (8) + ciphertext + HMAC-SHA256 (32) of iv and ciphertext */
static void seal(const char* in, size_t n, buf_t* out) {
    unsigned char iv[8];
    for (int i = 0; i < 8; ++i) iv[i] = (unsigned char)rand();
    out->n = 0;
    /* Room for the iv, up to 8 bytes of CBC padding and the MAC. For n = 20 the ciphertext is 24
       bytes and the result 64; for n = 24 a whole block of padding is added, giving 32 and 72,
       exactly what is reserved. */
    buf_reserve(out, n + 8 + 8 + 32);
    memcpy(out->p, iv, 8);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len1 = 0, len2 = 0;
    EVP_EncryptInit_ex2(c, g_bf, kKey, iv, NULL);
    EVP_CIPHER_CTX_set_key_length(c, sizeof kKey);
    /* The key schedule depends on the key's length, so the cipher is chosen first, the length set
       next, and the key given again here. The NULL cipher keeps the one already chosen. */
    EVP_EncryptInit_ex2(c, NULL, kKey, iv, NULL);
    EVP_EncryptUpdate(c, (unsigned char*)out->p + 8, &len1, (const unsigned char*)in, (int)n);
    EVP_EncryptFinal_ex(c, (unsigned char*)out->p + 8 + len1, &len2);
    EVP_CIPHER_CTX_free(c);
    out->n = 8 + (size_t)len1 + (size_t)len2;
    unsigned int maclen = 32;
    /* The MAC is computed last, over iv and ciphertext as they stand in out, and is written right
       behind them. out->n still excludes it during the call and is raised by 32 afterwards. */
    HMAC(EVP_sha256(), kMacKey, sizeof kMacKey, (const unsigned char*)out->p, out->n, (unsigned char*)out->p + out->n, &maclen);
    out->n += 32;
}

/* Undoes seal: checks the MAC over all but the last 32 bytes, then decrypts what lies between the
   iv and the MAC. Returns 0, or -1 for input that is too short, a MAC that differs or bad padding.
   After -1 the content of out must not be used. */
static int open_sealed(const char* in, size_t n, buf_t* out) {
    /* The shortest sealed packet is iv, one cipher block and MAC, 48 bytes, since padding makes
       even an empty text one block long. The check also keeps n - 32 and n - 8 - 32 from wrapping
       around. */
    if (n < 8 + 8 + 32) return -1;
    unsigned char mac[32];
    unsigned int maclen = 32;
    HMAC(EVP_sha256(), kMacKey, sizeof kMacKey, (const unsigned char*)in, n - 32, mac, &maclen);
    if (memcmp(mac, in + n - 32, 32) != 0) return -1;
    out->n = 0;
    buf_reserve(out, n);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len1 = 0, len2 = 0;
    EVP_DecryptInit_ex2(c, g_bf, kKey, (const unsigned char*)in, NULL);
    EVP_CIPHER_CTX_set_key_length(c, sizeof kKey);
    EVP_DecryptInit_ex2(c, NULL, kKey, (const unsigned char*)in, NULL);
    EVP_DecryptUpdate(c, (unsigned char*)out->p, &len1, (const unsigned char*)in + 8, (int)(n - 8 - 32));
    /* The final step checks and strips the padding, so the true length is known only from len1 +
       len2. */
    const int ok = EVP_DecryptFinal_ex(c, (unsigned char*)out->p + len1, &len2);
    EVP_CIPHER_CTX_free(c);
    out->n = (size_t)len1 + (size_t)len2;
    return ok == 1 ? 0 : -1;
}

/* ------------------------------------------------------------------ the server */
typedef struct {
    /* One client connection of a serving thread, allocated at accept and freed by the same thread
       when it closes; no other thread touches it. */
    int fd;
    buf_t in, out;
    /* Bytes of out already written. outpos == out.n means no reply is pending, and only then may a
       new one be built in out. */
    size_t outpos;
} conn_t;

typedef struct {
    int listen_fd;
    /* NULL selects the fixed reply of reply_bytes; otherwise request bodies are run as SQL on this
       file. */
    const char* db_file;
    size_t reply_bytes;
} server_thread_t;

/* X-Stages carries the SQLite, deflate and seal times in whole microseconds, in the order
   on_header reads them. A fixed reply sends three zeros. */
static const char kHeader[] = "HTTP/1.1 %d OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %zu\r\nX-Stages: %.0f %.0f %.0f\r\n\r\n";

/* Steps the rows of the SQL text into a packet: column count, names, then a type byte per cell. */
static int run_sql(sqlite3* db, const char* sql, size_t len, buf_t* packet) {
    sqlite3_stmt* st = NULL;
    packet->n = 0;
    /* The text lies in the request buffer without a terminating NUL, so its length has to be
       passed. */
    if (sqlite3_prepare_v2(db, sql, (int)len, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "floor_http: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    const uint32_t cols = (uint32_t)sqlite3_column_count(st);
    /* Numbers go in with the machine's own byte order and without alignment. parse_rows reads them
       back with memcpy, on the same machine. */
    buf_add(packet, &cols, 4);
    for (uint32_t i = 0; i < cols; ++i) {
        const char* name = sqlite3_column_name(st, (int)i);
        const uint32_t n = (uint32_t)strlen(name);
        buf_add(packet, &n, 4);
        buf_add(packet, name, n);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (uint32_t i = 0; i < cols; ++i) {
            const int type = sqlite3_column_type(st, (int)i);
            /* The byte is SQLite's own type code, and parse_rows tests the same constants. A NULL
               cell is this byte alone. A row of 7, 'ab' and NULL takes 9 + 7 + 1 = 17 bytes. */
            const unsigned char t = (unsigned char)type;
            buf_add(packet, &t, 1);
            if (type == SQLITE_INTEGER) {
                const int64_t v = sqlite3_column_int64(st, (int)i);
                buf_add(packet, &v, 8);
            } else if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(st, (int)i);
                buf_add(packet, &v, 8);
            } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                /* The value is fetched before its size: sqlite3_column_text may convert the cell,
                   and sqlite3_column_bytes then gives the length of the converted text. */
                const void* p = type == SQLITE_TEXT ? (const void*)sqlite3_column_text(st, (int)i) : sqlite3_column_blob(st, (int)i);
                const uint32_t n = (uint32_t)sqlite3_column_bytes(st, (int)i);
                buf_add(packet, &n, 4);
                buf_add(packet, p, n);
            }
        }
    }
    sqlite3_finalize(st);
    return 0;
}

/* A whole request in c->in: the offset of its body and its length, or -1 while it is incomplete. */
static long request_body(const buf_t* in, size_t* body_len) {
    /* Nothing is consumed here, so serve can call it again after each read. A head of 120 bytes
       with Content-Length 8 gives -1 until 128 bytes are in, then returns 120 with *body_len 8. */
    if (in->n < 4) return -1;
    const char* end = memmem(in->p, in->n, "\r\n\r\n", 4);
    if (!end) return -1;
    const size_t head = (size_t)(end - in->p) + 4;
    size_t len = 0;
    /* Only the head is searched, so the same words inside a body do not count. The blank line that
       ends the head also stops strtoul, as the buffer has no NUL. Without the header the body's
       length is 0. */
    const char* cl = memmem(in->p, head, "Content-Length:", 15);
    if (!cl) cl = memmem(in->p, head, "content-length:", 15);
    if (cl) len = strtoul(cl + 15, NULL, 10);
    if (in->n < head + len) return -1;
    *body_len = len;
    return (long)head;
}

/* One thread's event loop over its own listening socket and the connections it accepted. A
   readable connection is drained into in, a complete request is turned into a reply in out, and
   the reply is written at once as far as the socket takes it. The database connection, the
   compressor and the packet buffers belong to the thread and are reused from request to request,
   so no locks are needed. */
static void* serve(void* arg) {
    server_thread_t* s = arg;
    sqlite3* db = NULL;
    struct libdeflate_compressor* packer = libdeflate_alloc_compressor(1);
    buf_t packet = {0}, packed = {0}, sealed = {0};
    char* fixed = NULL;
    if (s->db_file) {
        if (sqlite3_open_v2(s->db_file, &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) die("sqlite3_open");
        /* A locked database is retried for up to 30 seconds before the statement fails. */
        sqlite3_busy_timeout(db, 30000);
        /* the program's server's settings for reading */
        sqlite3_exec(db, "PRAGMA mmap_size=2147418112; PRAGMA threads=2; PRAGMA temp_store=MEMORY;", NULL, NULL, NULL);
    } else {
        /* The extra byte keeps the allocation above zero size for --reply 0. */
        fixed = malloc(s->reply_bytes + 1);
        memset(fixed, 'a', s->reply_bytes);
    }
    const int ep = epoll_create1(0);
    /* A null pointer marks the listening socket; accepted connections carry their conn_t instead. */
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = NULL};
    epoll_ctl(ep, EPOLL_CTL_ADD, s->listen_fd, &ev);
    struct epoll_event events[64];
    char chunk[65536];
    for (;;) {
        const int n = epoll_wait(ep, events, 64, -1);
        for (int k = 0; k < n; ++k) {
            conn_t* c = events[k].data.ptr;
            if (!c) {
                /* One connection is accepted per event. epoll is level-triggered here, so others
                   still waiting are reported again by the next epoll_wait. The new socket must be
                   non-blocking, since the read loop below runs until EAGAIN. */
                const int fd = accept4(s->listen_fd, NULL, NULL, SOCK_NONBLOCK);
                if (fd < 0) continue;
                int yes = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                /* Zeroed memory gives two empty buffers and outpos 0, the state in which no reply
                   is pending. */
                c = calloc(1, sizeof *c);
                c->fd = fd;
                struct epoll_event e = {.events = EPOLLIN, .data.ptr = c};
                epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
                continue;
            }
            int closed = 0;
            if (events[k].events & EPOLLIN) {
                for (;;) {
                    const ssize_t r = read(c->fd, chunk, sizeof chunk);
                    if (r > 0) {
                        buf_add(&c->in, chunk, (size_t)r);
                        continue;
                    }
                    /* A read of 0 is the peer's orderly close. EAGAIN only means the socket is
                       drained for now, and what has arrived stays in c->in until the request is
                       whole. */
                    if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = 1;
                    break;
                }
                size_t body_len = 0;
                const long body = closed ? -1 : request_body(&c->in, &body_len);
                /* A request is answered only when the previous reply has gone out completely,
                   because out is about to be overwritten. */
                if (body >= 0 && c->outpos == c->out.n) {
                    const char* reply = fixed;
                    size_t reply_len = s->reply_bytes;
                    double t_sql = 0, t_deflate = 0, t_seal = 0;
                    int status = 200;
                    if (db) {
                        double t0 = now_us();
                        if (run_sql(db, c->in.p + body, body_len, &packet) != 0) status = 500, packet.n = 0;
                        double t1 = now_us();
                        packed.n = 0;
                        /* The 4 extra bytes hold the packet's uncompressed size: a zlib stream
                           does not state it, and the client needs it to size its buffer. Reserving
                           the compressor's own bound means the output fits. */
                        buf_reserve(&packed, libdeflate_zlib_compress_bound(packer, packet.n) + 4);
                        const uint32_t raw = (uint32_t)packet.n;
                        memcpy(packed.p, &raw, 4);
                        packed.n = 4 + libdeflate_zlib_compress(packer, packet.p, packet.n, packed.p + 4, packed.cap - 4);
                        double t2 = now_us();
                        seal(packed.p, packed.n, &sealed);
                        double t3 = now_us();
                        t_sql = t1 - t0, t_deflate = t2 - t1, t_seal = t3 - t2;
                        reply = sealed.p;
                        /* A failed statement is answered with status 500 and an empty body, which
                           client counts as a failed call. */
                        reply_len = status == 200 ? sealed.n : 0;
                    }
                    c->out.n = c->outpos = 0;
                    char head[256];
                    const int hn = snprintf(head, sizeof head, kHeader, status, reply_len, t_sql, t_deflate, t_seal);
                    buf_add(&c->out, head, (size_t)hn);
                    buf_add(&c->out, reply, reply_len);
                    /* Drops the answered request and moves any bytes behind it to the front. With
                       a head of 120, a body of 8 and 130 bytes read, 2 bytes remain. */
                    const size_t used = (size_t)body + body_len;
                    memmove(c->in.p, c->in.p + used, c->in.n - used);
                    c->in.n -= used;
                }
            }
            if (!closed && c->outpos < c->out.n) {
                /* Writing starts without waiting for epoll, so a reply that fits the socket's
                   buffer leaves in the same turn of the loop as its request. */
                while (c->outpos < c->out.n) {
                    const ssize_t w = write(c->fd, c->out.p + c->outpos, c->out.n - c->outpos);
                    if (w > 0) {
                        c->outpos += (size_t)w;
                        continue;
                    }
                    if (errno != EAGAIN && errno != EWOULDBLOCK) closed = 1;
                    break;
                }
                /* EPOLLOUT is asked for only while part of the reply is left. A socket with room
                   is writable nearly all the time, so leaving it set would make epoll_wait return
                   at once, over and over. */
                struct epoll_event e = {.events = EPOLLIN | (c->outpos < c->out.n ? EPOLLOUT : 0), .data.ptr = c};
                if (!closed) epoll_ctl(ep, EPOLL_CTL_MOD, c->fd, &e);
            }
            if (closed) {
                /* epoll_wait reports a descriptor at most once per batch, so no later entry of
                   events can still point to the conn_t freed here. */
                epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, NULL);
                close(c->fd);
                free(c->in.p);
                free(c->out.p);
                free(c);
            }
        }
    }
    return NULL;
}

/* Port 0 lets the kernel choose a free port. SO_REUSEPORT has to be set before bind on each socket
   that shares the port, the first one included. The socket is non-blocking so that accept4 returns
   instead of stalling the loop when a reported connection is already gone. */
static int listen_on(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0) die("bind");
    if (listen(fd, 1024) != 0) die("listen");
    return fd;
}

/* Pins the calling process to the cores of a list such as "6,7" or "4-7". */
static void pin_to(const char* list) {
    /* Items are single cores or ranges joined by commas: "4-7,9" sets 4, 5, 6, 7 and 9. */
    cpu_set_t set;
    CPU_ZERO(&set);
    const char* p = list;
    while (*p) {
        char* end;
        const long a = strtol(p, &end, 10);
        long b = a;
        if (*end == '-') b = strtol(end + 1, &end, 10);
        for (long c = a; c <= b; ++c) CPU_SET((int)c, &set);
        p = *end == ',' ? end + 1 : end;
        /* No comma followed the item and the text is not at its end, so parsing stops here; going
           on from a character strtol cannot read would never advance. */
        if (end == p && *p) break;
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) die("sched_setaffinity");
}

/* Starts the server in a child process; its port. */
static int start_server(int threads, const char* db_file, size_t reply_bytes, const char* cpus, pid_t* child) {
    /* The first socket listens before the fork, so a client that connects before the child's
       threads run is queued by the kernel and not refused. */
    const int first = listen_on(0);
    struct sockaddr_in a;
    socklen_t len = sizeof a;
    getsockname(first, (struct sockaddr*)&a, &len);
    const int port = ntohs(a.sin_port);
    *child = fork();
    if (*child < 0) die("fork");
    if (*child == 0) {
        /* A write to a connection the client has closed then fails with EPIPE, and serve closes
           that connection, where the signal would end the whole server. */
        signal(SIGPIPE, SIG_IGN);
        /* Must come before the threads are created: the affinity set here is the calling thread's,
           and new threads inherit it. */
        if (cpus) pin_to(cpus);
        if (db_file) crypto_init();
        /* 512 is also the highest --threads that main accepts; the two have to change together. */
        pthread_t t[512];
        server_thread_t st[512];
        for (int i = 0; i < threads; ++i) {
            st[i].listen_fd = i == 0 ? first : listen_on(port);
            st[i].db_file = db_file;
            st[i].reply_bytes = reply_bytes;
            pthread_create(&t[i], NULL, serve, &st[i]);
        }
        for (int i = 0; i < threads; ++i) pthread_join(t[i], NULL);
        _exit(0);
    }
    /* The child holds its own copy of this descriptor, so the port goes on listening. */
    close(first);
    return port;
}

/* ------------------------------------------------------------------ the clients */
typedef struct {
    /* One client thread's orders and results for one round. main fills in the first part before
       the thread starts and reads the results after joining it, so the fields need no lock. */
    int port, calls, pages;
    const char* sql;
    size_t request_bytes;
    int db_mode;
    pthread_barrier_t* start;
    /* This client's slice of main's array of latencies, not owned here. */
    double* lat_us; /* calls entries */
    /* Sums over the round's calls in microseconds. The first three come from the server's X-Stages
       header, the others are measured in client. */
    double sql_us, deflate_us, seal_us, open_us, inflate_us, parse_us;
    /* Sizes from the latest successful call, not sums. */
    double packet_bytes, wire_bytes;
    double began, ended;
    unsigned seed;
    int failed;
} client_t;

typedef struct {
    unsigned char type;
    union {
        int64_t i;
        double d;
        struct {
            uint32_t n;
            /* Where the text begins: first an offset into the packet, then, once parse_rows has
               copied the text, an offset from the start of the row's block. */
            uint32_t at;
        } s;
    } v;
} cell_t;

/* libcurl may deliver a body in several pieces, so each is appended. Returning any other count
   than it passed would make it abort the transfer. */
static size_t on_body(char* data, size_t size, size_t count, void* user) {
    buf_add(user, data, size * count);
    return size * count;
}
/* Called by libcurl once per header line. The stage times are added up, so client has to clear the
   sums after its warming-up call. */
static size_t on_header(char* data, size_t size, size_t count, void* user) {
    client_t* c = user;
    if (size * count > 10 && strncasecmp(data, "X-Stages:", 9) == 0) {
        double a = 0, b = 0, d = 0;
        if (sscanf(data + 9, "%lf %lf %lf", &a, &b, &d) == 3) c->sql_us += a, c->deflate_us += b, c->seal_us += d;
    }
    return size * count;
}

/* Reads the packet into rows: every row one block, its cells and then its texts. */
static size_t parse_rows(const char* p, size_t n) {
    /* Expects a whole packet as run_sql writes it, since each step forward comes from lengths in
       the packet itself. The column names are skipped. */
    uint32_t cols;
    memcpy(&cols, p, 4);
    size_t at = 4;
    for (uint32_t i = 0; i < cols; ++i) {
        uint32_t len;
        memcpy(&len, p + at, 4);
        at += 4 + len;
    }
    size_t nrows = 0, cap = 1024;
    void** rows = malloc(cap * sizeof *rows);
    cell_t* cells = malloc(cols * sizeof *cells);
    while (at < n) {
        /* The first pass decodes the cells and adds up the text lengths, so that the row can be
           allocated once at its exact size. With 16-byte cells, three columns holding "ab", "cde"
           and a number take 48 + 5 = 53 bytes. */
        size_t text = 0;
        for (uint32_t i = 0; i < cols; ++i) {
            cells[i].type = (unsigned char)p[at++];
            if (cells[i].type == SQLITE_INTEGER) {
                memcpy(&cells[i].v.i, p + at, 8);
                at += 8;
            } else if (cells[i].type == SQLITE_FLOAT) {
                memcpy(&cells[i].v.d, p + at, 8);
                at += 8;
            } else if (cells[i].type == SQLITE_TEXT || cells[i].type == SQLITE_BLOB) {
                uint32_t len;
                memcpy(&len, p + at, 4);
                cells[i].v.s.n = len;
                cells[i].v.s.at = (uint32_t)(at + 4);
                at += 4 + len;
                text += len;
            }
        }
        char* row = malloc(cols * sizeof *cells + text);
        char* t = row + cols * sizeof *cells;
        for (uint32_t i = 0; i < cols; ++i)
            if (cells[i].type == SQLITE_TEXT || cells[i].type == SQLITE_BLOB) {
                memcpy(t, p + cells[i].v.s.at, cells[i].v.s.n);
                cells[i].v.s.at = (uint32_t)(t - row);
                t += cells[i].v.s.n;
            }
        /* The cells are copied only now, after the loop above has changed their text offsets from
           the packet's to the row's. */
        memcpy(row, cells, cols * sizeof *cells);
        if (nrows == cap) rows = realloc(rows, (cap *= 2) * sizeof *rows);
        rows[nrows++] = row;
    }
    /* The rows are freed inside the function, so their release counts in parse_ms as well. */
    for (size_t i = 0; i < nrows; ++i) free(rows[i]);
    free(rows);
    free(cells);
    return nrows;
}

/* Runs one client: sets up a curl handle, warms up its connection, waits for the common start and
   makes its calls one after another on that connection. In database mode a call goes on through
   open_sealed, inflating and parse_rows. The first failure sets failed and ends the loop; main
   reads the results after the join. */
static void* client(void* arg) {
    client_t* c = arg;
    CURL* h = curl_easy_init();
    char url[64];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/BIN", c->port);
    buf_t body = {0}, opened = {0}, inflated = {0};
    char* fixed = NULL;
    struct libdeflate_decompressor* unpacker = libdeflate_alloc_decompressor();
    curl_easy_setopt(h, CURLOPT_URL, url);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, c);
    /* An empty Expect header keeps libcurl from sending "Expect: 100-continue" with larger bodies
       and then waiting for an interim answer, which serve does not send. */
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl_slist_append(NULL, "Expect:"));
    if (!c->db_mode) {
        fixed = malloc(c->request_bytes + 1);
        memset(fixed, 'q', c->request_bytes);
    }
    char sql[8192];
    /* a connection made before the start, as a logged-in client's */
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "x");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 1L);
    /* With a database each body is run as SQL, so the warming-up request has to be a valid
       statement too; "x" would be answered with 500. */
    if (c->db_mode) curl_easy_setopt(h, CURLOPT_POSTFIELDS, "select 1");
    if (c->db_mode) curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 8L);
    curl_easy_perform(h);
    /* The warming-up reply has already added its stage times through on_header; they must not
       count in the round. */
    c->sql_us = c->deflate_us = c->seal_us = 0;
    pthread_barrier_wait(c->start);
    c->began = now_us();
    for (int k = 0; k < c->calls; ++k) {
        size_t len;
        if (c->db_mode) {
            /* With pages 10 the offsets run from 0 to 1350 in steps of 150. rand_r works on this
               client's own seed, so threads share no random state. */
            if (c->pages > 0)
                len = (size_t)snprintf(sql, sizeof sql, "%s LIMIT 150 OFFSET %d", c->sql, 150 * (int)(rand_r(&c->seed) % (unsigned)c->pages));
            else
                len = (size_t)snprintf(sql, sizeof sql, "%s", c->sql);
            /* libcurl keeps the pointer and does not copy the text, so sql has to stay unchanged
               until curl_easy_perform returns. */
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, sql);
        } else {
            len = c->request_bytes;
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, fixed);
        }
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, (long)len);
        body.n = 0;
        const double t0 = now_us();
        long code = 0;
        if (curl_easy_perform(h) != CURLE_OK || curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200) {
            c->failed = 1;
            break;
        }
        if (c->db_mode) {
            const double t1 = now_us();
            if (open_sealed(body.p, body.n, &opened) != 0) {
                c->failed = 1;
                break;
            }
            const double t2 = now_us();
            uint32_t raw = 0;
            /* The first 4 bytes are the uncompressed size serve put in front of the zlib stream.
               It sizes the buffer and is the most the decompressor may write. */
            memcpy(&raw, opened.p, 4);
            inflated.n = 0;
            buf_reserve(&inflated, raw);
            size_t got = 0;
            if (libdeflate_zlib_decompress(unpacker, opened.p + 4, opened.n - 4, inflated.p, raw, &got) != LIBDEFLATE_SUCCESS) {
                c->failed = 1;
                break;
            }
            const double t3 = now_us();
            parse_rows(inflated.p, got);
            const double t4 = now_us();
            c->open_us += t2 - t1, c->inflate_us += t3 - t2, c->parse_us += t4 - t3;
            c->packet_bytes = (double)raw;
            c->wire_bytes = (double)body.n;
        }
        /* With a database the latency runs until the rows are parsed, so it covers the client's
           stages as well as the round trip. */
        c->lat_us[k] = now_us() - t0;
    }
    /* Taken before the clean-up, so closing the connection does not lower the calls per second. */
    c->ended = now_us();
    curl_easy_cleanup(h);
    libdeflate_free_decompressor(unpacker);
    free(body.p), free(opened.p), free(inflated.p), free(fixed);
    return NULL;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}
/* Sorts v in place and takes the value at n * pc / 100, rounded down: index 990 of 1000 for 99,
   index 2 of 5 for 50. With an even count the median is thus the upper of the two middle values. n
   must be at least 1. */
static double pct(double* v, size_t n, int pc) {
    qsort(v, n, sizeof *v, by_value);
    size_t at = n * (size_t)pc / 100;
    return v[at < n ? at : n - 1];
}
static double median(double* v, int n) { return pct(v, (size_t)n, 50); }
static double lowest(const double* v, int n) {
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] < m) m = v[i];
    return m;
}
static double highest(const double* v, int n) {
    double m = v[0];
    for (int i = 1; i < n; ++i)
        if (v[i] > m) m = v[i];
    return m;
}

int main(int argc, char** argv) {
    int clients = 1, calls = 1000, rounds = 5, threads = 2, pages = 0;
    size_t reply = 160, request = 200;
    const char *db = NULL, *sqltext = NULL, *cpus = NULL;
    /* Options are read as pairs of name and value, hence the step of 2. */
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--clients")) clients = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--calls")) calls = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--rounds")) rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--threads")) threads = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--pages")) pages = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--reply")) reply = strtoul(argv[i + 1], NULL, 10);
        else if (!strcmp(argv[i], "--request")) request = strtoul(argv[i + 1], NULL, 10);
        else if (!strcmp(argv[i], "--db")) db = argv[i + 1];
        else if (!strcmp(argv[i], "--sql")) sqltext = argv[i + 1];
        else if (!strcmp(argv[i], "--server-cpus")) cpus = argv[i + 1];
        else {
            fprintf(stderr, "floor_http: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (clients < 1 || clients > 4096 || calls < 1 || rounds < 1 || threads < 1 || threads > 512 || (db && !sqltext)) {
        fprintf(stderr, "usage: floor_http [--reply BYTES | --db FILE --sql SQL [--pages N]] [--clients C] [--calls M] [--rounds R] [--threads T] [--server-cpus LIST]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    /* Has to run before any client thread exists, as libcurl's global set-up is not thread-safe in
       every build. */
    curl_global_init(CURL_GLOBAL_DEFAULT);
    /* This process needs the cipher for the clients' open_sealed; the child sets up its own in
       start_server. */
    if (db) crypto_init();
    pid_t child;
    /* The fork comes before the client threads are started, because a child gets only the thread
       that called fork. */
    const int port = start_server(threads, db, reply, cpus, &child);
    double *p50 = calloc((size_t)rounds, sizeof(double)), *p99 = calloc((size_t)rounds, sizeof(double)),
           *per_s = calloc((size_t)rounds, sizeof(double)), *mean_ms = calloc((size_t)rounds, sizeof(double));
    double* stages[6];
    /* The six stages stand in the order of names at the end of main: three of the server, then
       three of the client. */
    for (int s = 0; s < 6; ++s) stages[s] = calloc((size_t)rounds, sizeof(double));
    double packet = 0, wire = 0;
    int failed = 0;
    client_t* cs = calloc((size_t)clients, sizeof *cs);
    /* One block for all the latencies of a round; client i writes entries i * calls up to (i + 1)
       * calls - 1, so the slices do not overlap. */
    double* all = malloc(sizeof(double) * (size_t)clients * (size_t)calls);
    for (int r = 0; r < rounds; ++r) {
        pthread_barrier_t start;
        /* One more than the clients, for main itself: nobody starts before all threads have made
           their connections and main has arrived too. */
        pthread_barrier_init(&start, NULL, (unsigned)clients + 1);
        pthread_t* t = calloc((size_t)clients, sizeof *t);
        for (int i = 0; i < clients; ++i) {
            memset(&cs[i], 0, sizeof cs[i]);
            /* Fields not named here become zero, which clears the sums and the failed flag of the
               round before. Client 3 in round 2 gets the seed 2 * 7919 + 3 = 15841; as there are
               at most 4096 clients, the seeds of two rounds do not meet, and a rerun draws the
               same pages. */
            cs[i] = (client_t){.port = port, .calls = calls, .pages = pages, .sql = sqltext, .request_bytes = request, .db_mode = db != NULL,
                               .start = &start, .lat_us = all + (size_t)i * (size_t)calls, .seed = (unsigned)(r * 7919 + i)};
            pthread_create(&t[i], NULL, client, &cs[i]);
        }
        pthread_barrier_wait(&start);
        double began = 1e300, ended = 0, sum = 0;
        for (int i = 0; i < clients; ++i) {
            pthread_join(t[i], NULL);
            if (cs[i].began < began) began = cs[i].began;
            if (cs[i].ended > ended) ended = cs[i].ended;
            failed |= cs[i].failed;
            /* Calls of all clients together, so each stage becomes a mean per call in
               milliseconds. 250000 us of SQLite over 1000 calls adds 0.25. */
            const double n = calls * (double)clients;
            stages[0][r] += cs[i].sql_us / n / 1000, stages[1][r] += cs[i].deflate_us / n / 1000, stages[2][r] += cs[i].seal_us / n / 1000;
            stages[3][r] += cs[i].open_us / n / 1000, stages[4][r] += cs[i].inflate_us / n / 1000, stages[5][r] += cs[i].parse_us / n / 1000;
            packet = cs[i].packet_bytes;
            wire = cs[i].wire_bytes;
        }
        free(t);
        /* Only after the joins, when no thread can still be inside the barrier. */
        pthread_barrier_destroy(&start);
        const size_t n = (size_t)clients * (size_t)calls;
        for (size_t k = 0; k < n; ++k) sum += all[k];
        mean_ms[r] = sum / (double)n / 1000;
        /* pct reorders all, which is harmless here: the sum is already taken and the next round
           overwrites the entries. */
        p99[r] = pct(all, n, 99);
        p50[r] = pct(all, n, 50);
        /* The span runs from the first client's start to the last one's end. 4 clients with 1000
           calls each in 0.5 s give 8000 per second. */
        per_s[r] = (double)n / ((ended - began) / 1e6);
    }
    /* serve loops without end, so the child has to be stopped by a signal; waitpid then collects
       it. This comes before the check of failed, so the server does not outlive a failed run. */
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    if (failed) {
        fprintf(stderr, "floor_http: a call failed\n");
        return 1;
    }
    /* median sorts its array while lowest and highest read the same one, and C leaves the order of
       arguments open. The results hold either way, since neither extreme depends on the order of
       the values. */
    printf("{\"clients\": %d, \"calls\": %d, \"rounds\": %d, \"threads\": %d, \"p50_us\": %.2f, \"p50_min_us\": %.2f, \"p99_us\": %.2f, "
           "\"p99_min_us\": %.2f, \"per_s\": %.1f, \"per_s_max\": %.1f, \"ms\": %.3f, \"min_ms\": %.3f",
           clients, calls, rounds, threads, median(p50, rounds), lowest(p50, rounds), median(p99, rounds), lowest(p99, rounds),
           median(per_s, rounds), highest(per_s, rounds), median(mean_ms, rounds), lowest(mean_ms, rounds));
    if (db) {
        static const char* names[6] = {"sqlite_ms", "deflate_ms", "seal_ms", "open_ms", "inflate_ms", "parse_ms"};
        for (int s = 0; s < 6; ++s) printf(", \"%s\": %.3f", names[s], median(stages[s], rounds));
        printf(", \"packet_mb\": %.2f, \"wire_mb\": %.2f", packet / (1 << 20), wire / (1 << 20));
    }
    printf("}\n");
    return 0;
}
