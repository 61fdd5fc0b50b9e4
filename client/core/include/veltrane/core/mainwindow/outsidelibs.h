#pragma once
// The three outside libraries that TDM_Client binds: the older valuation import library, the 2014
// valuation project reader and the base-data windows. Each is loaded when needed and released
// again before the function returns.
//
//   libHulvaric.so (program folder)   extern "C" unsigned char hyqdgc(const char* gbkPath, void* application);
//   libQuillon.so  (program folder, then the system's search)
//                                      extern "C" unsigned char hyqdgc_2014(const char* gbkPath, int unused);
//   libPellidor.so (program folder)   extern "C" int CreateBaseForm(void* application, void* connection,
//                                                                    void* runVars, int flag);
//
// The path given to the two imports is the full name of the exchange file that the caller wants
// written and reads afterwards.

#include <QString>

namespace veltrane::core {

// Older valuation import: "无法导入宏业数据!" when the library cannot be loaded; false then, and
// false when the export is missing. An exception inside shows the support message and gives false.
bool ImportValuationProjectOld(const QString& exchangeFile);

// 2014 valuation import through the reader: no message; false when the library or its export is
// missing.
bool ImportValuationProject2014(const QString& exchangeFile);

// Base-data windows: sets TheType "99" and UserComID (the login user's company) in RunVars and hands
// the library the application, TDM_Client's RSVRService data connection and RunVars itself.
// "无法打开程序模块!" when the library cannot be loaded; 0 then, and 0 when the export is missing.
int OpenBaseDataForms();

// Where the libraries are looked for (tests): an empty text restores the program folder.
void SetOutsideLibraryFolder(const QString& folder);

}  // namespace veltrane::core
