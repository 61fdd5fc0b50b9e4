#pragma once
// The small pictures of the client's trees, drawn at the size of a tree row's picture (16 x 16):
// the navigation tree's folders, project and leaves, and the project tree's companies, projects
// and unit works.

#include <QIcon>
#include <QSize>

namespace veltrane::core {

// The size every tree picture is drawn at; a tree showing them asks for this icon size.
inline constexpr int kTreeImageSize = 16;
inline QSize TreeImageSize() { return {kTreeImageSize, kTreeImageSize}; }

// The navigation tree: 0 closed folder, 1 project, 2 chosen leaf, 4 leaf, 5 open folder.
QIcon TreeNavImage(int image);

// The project tree by its image index: 0 company, 1 construction project, 2 unit work; any other
// index has no picture (a null icon).
QIcon ProjectTreeImage(int image);

}  // namespace veltrane::core
