#pragma once

#include <vector>

#include "conversation/chat_message.h"

namespace ks {

// A conversation brought in from elsewhere names its attachments by whatever paths its
// writer put there, which may well be this machine's config.json or a key file in the home
// folder. Every later request re-reads the files a conversation names, so such a path must
// never survive the import: the attachments keep their names, sizes and picture data, and
// lose their paths. A request then says the file's content is not available, and nothing
// opens or reads a file the user never chose here.
void ForgetAttachmentPaths(std::vector<ChatMessage>& messages);

}  // namespace ks
