#pragma once

#include <string>

namespace ks {

// Every file and folder the program keeps for the user, one function each, so a path is
// spelled in one place only. The names are those earlier versions used: users' files
// must keep being found where they are.

// The program's data folder (data root + "/Kestrane"; the root as DataRootDir, else the
// account's home folder + "/.local/share"), created (mode 0700) on every call.
std::wstring AppDataDir();

// The data folder as shown to the user: "~/.local/share/Kestrane" when no data root is set.
// Never creates anything.
std::string DisplayedAppDataDir();

// "config.json" in the data folder.
std::wstring ConfigFileInDataDir();

// "config.json" beside the executable (older installs kept it there); "" when the
// executable's folder is unknown.
std::wstring ConfigFileBesideExe();

// The conversations folder, AppDataDir() + "/chats", created (mode 0700) when missing. Kept
// per data root, so a process (or a test) that moves XDG_DATA_HOME gets the folder under
// the new root, while the usual repeated calls cost no disk access.
std::wstring ChatsDir();

// Folder of the start-up log: data root + "/Kestrane/KestraneQt" (never created here);
// "" when no data root is set, so the log is then not written.
std::string BootLogDir();

// BootLogDir() + "/boot.log"; "" without a data root.
std::string BootLogPath();

// The lock a running program holds on `dataFolder`: dataFolder + "/kestrane.lock".
std::string LockFilePath(const std::string& dataFolder);

// The window layout: AppDataDir() + "/Kestrane/layout.ini" (organisation and program
// name below the data root, as the widget toolkit's settings place it); the folder is
// created.
std::wstring LayoutIniPath();

// This user's private folders below the temporary folder `tempRoot` (see PrivateFolderIn):
// pasted pictures, and attachments written back from a conversation when their file is
// gone. "" when the folder cannot be used.
std::string PastedImagesDir(const std::string& tempRoot);
std::string ReopenedAttachmentsDir(const std::string& tempRoot);

}  // namespace ks
