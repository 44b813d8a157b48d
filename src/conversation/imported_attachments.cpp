/*
 * Blanks the source path of each file and image in place, leaving their other fields untouched.
 */
#include "conversation/imported_attachments.h"

namespace ks {

void ForgetAttachmentPaths(std::vector<ChatMessage>& messages) {
  for (ChatMessage& m : messages) {
    for (FileAttachment& file : m.files) file.path.clear();
    for (ImageAttachment& image : m.images) image.path.clear();
  }
}

}  // namespace ks
