#pragma once
// What the administration windows share on the window side: the rules of an open window, and the
// sheet lists without the footer box, the file sheets' pop-up menu.

#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/ancestors/ancestor_window.h"

namespace veltrane::admin {

// The rules of a window that is open in its FormRef, or nullptr.
template <typename Rules>
Rules* OpenRules(const char* cls) {
    auto* w = qobject_cast<framework::AncestorWindow*>(core::FormRef(QString::fromLatin1(cls)).data());
    return w ? dynamic_cast<Rules*>(&w->Form()) : nullptr;
}

// The flow and attachment lists print no footer on every page: their check box is hidden.
QWidget* WithoutFooterBox(framework::SheetFormWindow* w);

// The file sheets' pop-up menu "PopupMenu1": "上传文件" and "下载文件" run `upload` and `download`;
// "上传文本(word)" and "删除文本" do nothing; "上传完成请保存" and "审核后不能覆盖" are notes.
void AddFileMenu(framework::ControlSet& c, std::function<void()> upload, std::function<void()> download);
// The items of the rules' menu at the end of the sheet's context menu: each runs as a click of its
// control; a disabled one is a note.
QWidget* WithSheetMenu(framework::SheetFormWindow* w, const QString& menu);

}  // namespace veltrane::admin
