#pragma once
// Test writer of 2014 project archives: configuration, audit list, tree, system data and grid
// files, written in the vendor's member formats and packed as a zip.

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace quillon_test {

class Bytes {
public:
    Bytes& i32(int v);
    Bytes& f64(double v);
    Bytes& u8(int v);
    Bytes& str(const QString& s);  // GBK with its byte count
    Bytes& raw(const QByteArray& b);
    QByteArray data;
};

struct Cell {
    int kind = 0;  // 0 text, 1 number, 2 quantity
    QString text;
    double value = 0;
};

struct RowRec {
    int row;
    int type;                   // paragraph type
    int parentRow;              // -1 none
    std::map<int, Cell> cells;  // position -> cell
    QString oldBh = {};
};

// A grid file: row count, the row records; `blocks` false leaves every block out.
QByteArray gridFile(int rowCount, int colCount, const std::vector<RowRec>& rows, bool withRows = true);
// Cell positions: bill grids (field 1..42 -> f-1, 2001..2014 -> 42+f-2001); list grids f-1.
int billPos(int field);

struct Node {
    int id, parent;
    QString caption;
    int serial, type;
};

struct Project {
    int formatVersion = 1;
    int ssgcId = -1, sjgcId = 1;
    double fileVersion = 2.01;
    std::vector<int> audits = {1};
    std::vector<Node> nodes;
    std::map<QString, QByteArray> files;  // relative path -> content (grid files)
};

QByteArray configMember(const Project& p);
// Writes the members into a folder and packs it into `archive` with the archive engine.
bool writeProject(const Project& p, const QString& folder, const QString& archive);
// The sample: a whole project, a single project and the unit projects 土建工程 (2) and 安装工程 (3).
Project sampleProject();

}  // namespace quillon_test
