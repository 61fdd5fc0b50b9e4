// A stand-in for the valuation project reader's library in the import tests: its export writes a
// small exchange file (tables jjb and gfb, as the reader writes them) at the path it is given.
// The path comes in GBK, as the client hands it to the reader, and names a file of this machine
// (UTF-8) once decoded: a program folder with Chinese in its name is the usual case.
#include <iconv.h>
#include <sqlite3.h>

#include <string>

namespace {

std::string utf8FromGbk(const char* gbk) {
    std::string in(gbk), out(in.size() * 3 / 2 + 4, '\0');
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    const bool ok = iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::string();
    out.resize(out.size() - room);
    return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned char hyqdgc_2014(const char* gbkPath, int) {
    const std::string path = utf8FromGbk(gbkPath ? gbkPath : "");
    if (path.empty()) return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    const char* sql =
        "create table jjb(xh int PRIMARY KEY,dwgc varchar(250),qdbh varchar(50),debh varchar(50),clbh varchar(50),mc varchar(250),"
        "dw varchar(10),gcl varchar(100),zhdj decimal(18,5), dergdj decimal(18,5),derghj decimal(18,5), zhhj decimal(18,5),rgj "
        "decimal(18,5),clj decimal(18,5),jxj decimal(18,5),zhfdj decimal(18,5),rgf decimal(18,5),clf decimal(18,5),jxf "
        "decimal(18,5),zhf decimal(18,5),ggxh varchar(250),fl varchar(100),xz varchar(10),cllb varchar(50),dejj decimal(18,5),dehj "
        "decimal(18,5),decldj decimal(18,5),declhj decimal(18,5),dejxdj decimal(18,5),dejxhj decimal(18,5));"
        "create table gfb(xh int PRIMARY KEY, dwgc varchar(250),fybh varchar(50),mc varchar(250),fl decimal(18,4),je decimal(18,4),"
        "tag varchar(2),jsgs varchar(250));"
        "insert into jjb(xh,dwgc,qdbh,mc,dw,gcl,zhdj,zhhj,fl,xz) "
        "values(1,'主楼','010103001','回填方','m3','20',15,300,'分部分项清单','x*m');"
        "insert into jjb(xh,dwgc,debh,mc,dw,gcl,zhdj,zhhj,fl,xz) "
        "values(2,'主楼','A1-82','人工回填土','100m3','0.2',1500,300,'分部分项清单','d*e');"
        "insert into jjb(xh,dwgc,clbh,mc,ggxh,dw,gcl,zhdj,zhhj,xz,cllb) "
        "values(3,'主楼','0401','黏土','','m3','24',20,480,'c*l','三材分类');"
        "insert into jjb(xh,dwgc,qdbh,mc,dw,gcl,zhdj,zhhj,fl,xz) "
        "values(4,'主楼','CS01','安全文明施工费','2.5%','分部分项合计',0,750,'措施项目清单','j*s');"
        "insert into gfb(xh,dwgc,fybh,mc,fl,je,tag) values(1,'主楼','GF1','社会保险费',3.1,93,'GF');";
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok ? 1 : 0;
}
