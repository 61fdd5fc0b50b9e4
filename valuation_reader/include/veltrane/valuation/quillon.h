/* Quillon: the valuation project reader (libQuillon.so), loaded by file name with dlopen.
 *
 * hyqdgc_2014 shows the import window modally (the host must have a QApplication); the user opens
 * a 2014 project file, ticks sub-projects and imports them into the exchange file at
 * targetFileName (a zero-terminated GBK path; an SQLite database with the tables jjb and gfb).
 * The second argument is not read. Returns 1 when the import ran and was committed, else 0.
 * The reader loads libVarnock.so from its own folder for the unpacking.
 */
#ifndef VELTRANE_VALUATION_QUILLON_H
#define VELTRANE_VALUATION_QUILLON_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) unsigned char hyqdgc_2014(const char* targetFileName, int unused);

#ifdef __cplusplus
}
#endif

#endif
