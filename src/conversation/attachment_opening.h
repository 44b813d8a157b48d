#pragma once

#include <string>

namespace ks {

// What an attachment chip of a shown message presents: a thumbnail or a named file.
enum class AttachmentKind { Image, File };

// Whether the file at `path` may be handed to the desktop's default program for a chip of
// `kind` that shows `shownName`. The path comes from a conversation file, which says
// whatever its writer wanted, and the desktop starts programs by what a file is: so only a
// regular file passes (symbolic links are judged by what they point to) that nobody may
// execute, that is no desktop launcher, and that is what the chip shows — a picture (by
// suffix and by its first bytes) for a thumbnail, a file of the shown name's suffix for a
// file chip. An empty `shownName` stands for the path's own name. Never waits on the file.
bool MayOpenAttachment(const std::string& path, AttachmentKind kind, const std::string& shownName);

}  // namespace ks
