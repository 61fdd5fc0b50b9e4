// A stand-in for the vendor's reader library, loaded by file name in the tests: it remembers the
// port it was opened on and answers every call with 1.
extern "C" {
static int openedPort = 0;
__attribute__((visibility("default"))) int CVR_InitComm(int port) {
    openedPort = port;
    return port == 1001 ? 1 : 0;
}
__attribute__((visibility("default"))) int CVR_Authenticate() { return openedPort == 1001 ? 1 : 0; }
__attribute__((visibility("default"))) int CVR_Read_Content(int mode) { return mode == 1 ? 1 : 0; }
__attribute__((visibility("default"))) int CVR_CloseComm() {
    openedPort = 0;
    return 1;
}
}
