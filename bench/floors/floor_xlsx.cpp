// floor_xlsx: the cells of an .xlsx worksheet read with libzip and pugixml alone into plain
// vectors, written apart from the project (no header and no library of it).
//
// How the floor is made:
//   floor_xlsx FILE ROUNDS
//     each round opens the file's archive (libzip, from the file's bytes read at once), parses the
//     shared strings (xl/sharedStrings.xml) into a vector of strings, parses the first worksheet
//     (xl/worksheets/sheet1.xml) in place and puts every cell's text (a shared string copied, or
//     the value's own text) into a vector of strings, with its row and column beside it.
// It prints one JSON object: the rounds' minimum and median in milliseconds and the cells read.
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string part(zip_t* z, const char* name) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name, 0, &st) != 0) return {};
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) return {};
    std::string out(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

struct CellText {
    int row, column;
    std::string text;
};

// "B12" as column 2, row 12.
void place(const char* ref, int& row, int& column) {
    column = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) column = column * 26 + (*ref - 'A' + 1);
    row = std::atoi(ref);
}

std::size_t readOnce(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!z) {
        std::fprintf(stderr, "floor_xlsx: not an archive\n");
        std::exit(1);
    }
    std::vector<std::string> shared;
    std::string strings = part(z, "xl/sharedStrings.xml");
    pugi::xml_document sdoc;
    sdoc.load_buffer_inplace(strings.data(), strings.size());
    for (pugi::xml_node si : sdoc.document_element().children("si")) {
        if (pugi::xml_node t = si.child("t")) {
            shared.emplace_back(t.child_value());
        } else {
            std::string s;
            for (pugi::xml_node r : si.children("r")) s += r.child("t").child_value();
            shared.push_back(std::move(s));
        }
    }
    std::string sheet = part(z, "xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    doc.load_buffer_inplace(sheet.data(), sheet.size());
    std::vector<CellText> cells;
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const char* v = c.child("v").child_value();
            CellText cell;
            place(c.attribute("r").value(), cell.row, cell.column);
            if (std::strcmp(c.attribute("t").value(), "s") == 0) {
                const std::size_t k = std::strtoul(v, nullptr, 10);
                if (k < shared.size()) cell.text = shared[k];
            } else {
                cell.text = v;
            }
            cells.push_back(std::move(cell));
        }
    zip_discard(z);
    return cells.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_xlsx FILE ROUNDS\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[2]));
    std::vector<double> ms;
    std::size_t cells = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        std::ifstream in(argv[1], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cells = readOnce(bytes);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("{\"min_ms\": %.3f, \"median_ms\": %.3f, \"cells\": %zu}\n", ms.front(), ms[ms.size() / 2], cells);
    return 0;
}
