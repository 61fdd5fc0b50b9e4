// .xls: the workbook stream out of its compound file, then its records (biff.h).

#include "biff.h"
#include "compound_file.h"
#include "messages.h"
#include "readers.h"

namespace veltrane::spreadsheet::detail {

namespace {

class XlsReader final : public Workbook::Reader {
public:
    XlsReader(const QByteArray& data, const QString& fileName, const ReadLimits& limits) {
        const CompoundStream stream = readWorkbookStream(std::string_view(data.constData(), data.size()), fileName);
        BiffWorkbook biff = readBiff(stream.bytes, limits, fileName);
        date1904_ = biff.date1904;
        sheets_ = std::move(biff.sheets);
        for (const BiffSheet& s : sheets_) names_.push_back(s.name);
    }

    FileFormat format() const override { return FileFormat::Xls; }
    const QStringList& sheetNames() const override { return names_; }
    bool dateSystem1904() const override { return date1904_; }

    Sheet readSheet(int index) const override {
        const BiffSheet& s = sheets_[static_cast<std::size_t>(index)];
        return Sheet(s.name, s.cells);
    }

private:
    bool date1904_ = false;
    std::vector<BiffSheet> sheets_;
    QStringList names_;
};

}  // namespace

std::shared_ptr<Workbook::Reader> openXls(const QByteArray& data, const QString& fileName, const ReadLimits& limits) {
    return std::make_shared<XlsReader>(data, fileName, limits);
}

}  // namespace veltrane::spreadsheet::detail
