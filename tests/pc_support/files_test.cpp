// Reading and replacing the program's files when the path names something
// else than a plain file: links, FIFOs, sockets, leftovers of killed runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/host/files.h"
#include "tests/support/temp_dir.h"

namespace {

using fdtest::slurp;

// Runs the reading, replacing, setting aside and cleaning up of files against paths that lead to
// links, FIFOs, sockets and directories. A Dir is a temporary directory with helpers that make
// such entries; table rows often carry a lambda that builds the starting state in it. The call
// under test then gets the path, and status, error text and what is left on disk are compared.
// Looking at an entry with lstat, as type() does, shows the link itself, while reading its content
// goes through to the target, so a test can tell a kept link from a changed file. Plain files are
// written with pc_write_file_atomic, so the setup depends on code under test too.
struct Dir : fdtest::TempDir {
  Dir() : fdtest::TempDir("/tmp/fdfiles") {}
  // ASSERT macros need a function returning void, and they leave only that function: after a
  // failure here the calling test still runs on.
  void put(const std::string& name, const std::string& text) const {
    std::string error;
    ASSERT_TRUE(pc_write_file_atomic(file(name), text.data(), text.size(), &error)) << error;
  }
  void fifo(const std::string& name) const { ASSERT_EQ(mkfifo(file(name).c_str(), 0600), 0); }
  void socket(const std::string& name) const {
    // The leading :: is needed, since the method's own name hides the system call inside the
    // struct.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed first because the copy below adds no terminator; with at most size - 1 bytes copied,
    // the last byte stays 0.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file(name).size(), sizeof address.sun_path);
    file(name).copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the name that bind made, so the socket file stays for
    // the test.
    close(fd);
  }
  void link(const std::string& name, const std::string& to) const {
    // The target is stored as text and need not exist. A relative one is resolved from the link's
    // own directory, not from the working directory.
    ASSERT_EQ(symlink(to.c_str(), file(name).c_str()), 0);
  }
  // Lists the top level only, dot files included, so a temporary left beside the file shows up
  // when two listings are compared.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path())) all.insert(e.path().filename());
    return all;
  }
  mode_t type(const std::string& name) const {
    struct stat st {};
    return lstat(file(name).c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
};

// Expects the path as the caller gave it: for a link to a FIFO the message names the link, not its
// target.
std::string not_regular(const std::string& path) { return path + ": not a regular file"; }

TEST(ReadFile, TakesOnlyRegularFilesAndNeverBlocks) {
  const struct {
    const char* legend;
    // A plain open of a FIFO for reading waits for a writer, and none comes here. A reader that
    // blocks would hang the test rather than fail it.
    std::function<void(const Dir&)> make;  // makes "f"
    PcFileStatus status;
    std::string data;
  } rows[] = {
      {"regular file", [](const Dir& d) { d.put("f", "12345"); }, PcFileStatus::kOk, "12345"},
      {"longer than the buffer", [](const Dir& d) { d.put("f", "1234567890"); }, PcFileStatus::kOk,
       "12345678"},
      {"missing", [](const Dir&) {}, PcFileStatus::kMissing, ""},
      {"link to a file", [](const Dir& d) { d.put("t", "abc"); d.link("f", "t"); }, PcFileStatus::kOk,
       "abc"},
      {"dangling link", [](const Dir& d) { d.link("f", "nowhere"); }, PcFileStatus::kMissing, ""},
      {"FIFO without a writer", [](const Dir& d) { d.fifo("f"); }, PcFileStatus::kNotRegular, ""},
      {"link to a FIFO", [](const Dir& d) { d.fifo("t"); d.link("f", "t"); }, PcFileStatus::kNotRegular,
       ""},
      {"socket (stands in for a device)", [](const Dir& d) { d.socket("f"); }, PcFileStatus::kNotRegular,
       ""},
      {"directory", [](const Dir& d) { ASSERT_EQ(mkdir(d.file("f").c_str(), 0700), 0); },
       PcFileStatus::kNotRegular, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    Dir d;
    r.make(d);
    char buffer[8] = {};
    const PcFileRead got = pc_read_file(d.file("f"), buffer, sizeof buffer);
    EXPECT_EQ(got.status, r.status) << got.error;
    // Built from the count, as a full buffer has no terminator: "1234567890" fills all 8 bytes
    // with "12345678".
    EXPECT_EQ(std::string(buffer, got.got), r.data);
    if (r.status == PcFileStatus::kOk) {
      // The size reported is that of the whole file even when the buffer was too short: 10 for the
      // long row, with 8 bytes read.
      EXPECT_EQ(got.fileSize, slurp(d.file("f"))->size());
    }
    if (r.status == PcFileStatus::kNotRegular) {
      EXPECT_EQ(got.error, not_regular(d.file("f")));
    }
  }
}

TEST(ReplaceFile, FollowsLinksAndTheLinkStays) {
  const struct {
    const char* legend;
    std::function<void(const Dir&)> make;  // "f" leads to "sub/t"
  } rows[] = {
      {"relative link", [](const Dir& d) { d.put("sub/t", "old"); d.link("f", "sub/t"); }},
      {"absolute link", [](const Dir& d) { d.put("sub/t", "old"); d.link("f", d.file("sub/t")); }},
      {"chain of links", [](const Dir& d) {
         d.put("sub/t", "old");
         // "t" is relative to sub, where this link lives, so f leads over sub/m to sub/t. Resolved
         // from the top directory it would name a file that is not there.
         d.link("sub/m", "t");
         d.link("f", "sub/m");
       }},
      {"dangling link, its directory there", [](const Dir& d) { d.link("f", "sub/t"); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    Dir d;
    ASSERT_EQ(mkdir(d.file("sub").c_str(), 0700), 0);
    r.make(d);
    const std::set<std::string> before = d.names();
    std::string error;
    ASSERT_EQ(pc_replace_file(d.file("f"), "new", 3, &error), PcFileStatus::kOk) << error;
    EXPECT_EQ(slurp(d.file("sub/t")), "new");
    // Renaming a new file onto "f" would replace the link itself, so the replacement has to land
    // on the path the link leads to.
    EXPECT_EQ(d.type("f"), S_IFLNK);
    EXPECT_EQ(d.type("sub/t"), S_IFREG);
    EXPECT_EQ(d.names(), before);  // nothing left beside them
  }
}

TEST(ReplaceFile, RefusesWhatIsNotARegularFile) {
  const struct {
    const char* legend;
    std::function<void(const Dir&)> make;  // makes "f"
    mode_t type;                           // of "t" when given, else "f"
  } rows[] = {
      {"FIFO", [](const Dir& d) { d.fifo("f"); }, S_IFIFO},
      {"socket", [](const Dir& d) { d.socket("f"); }, S_IFSOCK},
      {"link to a FIFO", [](const Dir& d) { d.fifo("t"); d.link("f", "t"); }, S_IFIFO},
      {"directory", [](const Dir& d) { ASSERT_EQ(mkdir(d.file("f").c_str(), 0700), 0); }, S_IFDIR},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    Dir d;
    r.make(d);
    const std::set<std::string> before = d.names();
    std::string error;
    EXPECT_EQ(pc_replace_file(d.file("f"), "x", 1, &error), PcFileStatus::kNotRegular);
    EXPECT_EQ(error, not_regular(d.file("f")));
    // For the link row "f" itself is a link, so the type to check is that of "t", which must still
    // be a FIFO. The other rows have no "t".
    EXPECT_EQ(d.type(before.count("t") ? "t" : "f"), r.type);
    EXPECT_EQ(d.names(), before);
  }
}

TEST(ReplaceFile, LinkIntoAMissingDirectoryCannotBeCreated) {
  Dir d;
  d.link("f", "no/such/t");
  std::string error;
  // Missing directories on the way to the target are not created; the call fails and the link
  // stays.
  EXPECT_EQ(pc_replace_file(d.file("f"), "x", 1, &error), PcFileStatus::kCannotCreate);
  EXPECT_NE(error.find(d.file("f")), std::string::npos) << error;
  EXPECT_EQ(d.type("f"), S_IFLNK);
}

mode_t mode_of(const std::string& path) {
  // Follows links, unlike Dir::type(). The mask 07777 keeps the setuid, setgid and sticky bits
  // along with the permissions, and 0 stands for a path that cannot be examined.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A replacement is the same file to its users: its permissions and owner
// stay, a new file takes the umask, a read-only file is not written.
TEST(ReplaceFile, KeepsModeAndOwnerAndHonoursTheUmask) {
  // umask can only be read by setting it. It applies to the whole process, so the old value is
  // kept for the end.
  const mode_t saved = umask(022);
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    umask(mask);
    Dir d;
    std::string error;
    ASSERT_EQ(pc_replace_file(d.file("new"), "n", 1, &error), PcFileStatus::kOk) << error;
    // 0666 with mask 022 gives 0644, with 077 it gives 0600.
    EXPECT_EQ(mode_of(d.file("new")), 0666 & ~mask);
    // 0664 under mask 022 would come out as 0644 if a replacement were treated like a new file,
    // and 0640 under 077 as 0600.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
      d.put("old", "o");
      ASSERT_EQ(chmod(d.file("old").c_str(), mode), 0);
      const bool gave = chown(d.file("old").c_str(), 4242, 4343) == 0;  // only as root
      ASSERT_EQ(pc_replace_file(d.file("old"), "n", 1, &error), PcFileStatus::kOk) << error;
      struct stat st {};
      ASSERT_EQ(stat(d.file("old").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (gave) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
      }
      // The next mode starts from a new file, so neither the mode nor the owner set in this round
      // carries over.
      ASSERT_EQ(unlink(d.file("old").c_str()), 0);
    }
    // Kept as .bad: the same file, so no more readable than it was.
    d.put("kept", "k");
    ASSERT_EQ(chmod(d.file("kept").c_str(), 0600), 0);
    std::string kept;
    ASSERT_TRUE(pc_keep_file_as_bad(d.file("kept"), &kept, &error)) << error;
    EXPECT_EQ(mode_of(kept), 0600u);
    // Nobody may write it, root included: it stays as it is.
    d.put("ro", "o");
    ASSERT_EQ(chmod(d.file("ro").c_str(), 0444), 0);
    // The kernel lets root write in spite of 0444, so when run as root the refusal has to come
    // from looking at the mode bits.
    EXPECT_EQ(pc_replace_file(d.file("ro"), "n", 1, &error), PcFileStatus::kCannotCreate);
    EXPECT_EQ(error, d.file("ro") + ": " + std::strerror(EACCES));
    EXPECT_EQ(slurp(d.file("ro")), "o");
    EXPECT_EQ(mode_of(d.file("ro")), 0444u);
  }
  umask(saved);
}

// A link in a sticky, world-writable directory is followed only where the
// kernel's protection of such directories would follow it, whatever the
// system's setting: else anyone could point the program at root's files.
TEST(PlantedLink, FollowedOnlyWhereTheKernelWould) {
  const struct {
    const char* legend;
    // A link is refused when its directory is both sticky and world-writable and its owner is
    // neither this process's user nor the directory's owner. In the first row 01777 has both bits
    // and 4242 is neither 0 nor 0; 0777 and 01775 each lack one of the bits.
    uid_t linkOwner, dirOwner;
    mode_t dirMode;
    bool followed;
  } rows[] = {
      {"another user's link in a shared directory", 4242, 0, 01777, false},
      {"another user's link, the directory not sticky", 4242, 0, 0777, true},
      {"another user's link, the directory not world-writable", 4242, 0, 01775, true},
      {"the directory owner's link", 4242, 4242, 01777, true},
      {"this process's own link", 0, 4242, 01777, true},
  };
  if (geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    // The target gets a directory of its own, so a listing of it shows whether anything was made
    // beside the file.
    Dir secret, pub;
    secret.put("t", "secret");
    ASSERT_EQ(chmod(secret.file("t").c_str(), 0600), 0);
    pub.link("gpsinit.dat", secret.file("t"));
    // lchown changes the owner of the link; chown would follow it and change the target instead.
    ASSERT_EQ(lchown(pub.file("gpsinit.dat").c_str(), r.linkOwner, r.linkOwner), 0);
    ASSERT_EQ(chown(pub.path().c_str(), r.dirOwner, r.dirOwner), 0);
    ASSERT_EQ(chmod(pub.path().c_str(), r.dirMode), 0);
    const std::string path = pub.file("gpsinit.dat");
    const std::string refused = path + ": a link another user left in a shared directory, not followed";
    char buffer[8] = {};
    const PcFileRead got = pc_read_file(path, buffer, sizeof buffer);
    std::string error, kept;
    // Reading and keeping come before the replacement because both need the old content;
    // afterwards the target holds "init".
    const bool keptAsBad = pc_keep_file_as_bad(path, &kept, &error);
    const PcFileStatus replaced = pc_replace_file(path, "init", 4, &error);
    if (r.followed) {
      EXPECT_EQ(got.status, PcFileStatus::kOk) << got.error;
      EXPECT_EQ(std::string(buffer, got.got), "secret");
      EXPECT_TRUE(keptAsBad);
      EXPECT_EQ(replaced, PcFileStatus::kOk) << error;
      EXPECT_EQ(slurp(secret.file("t")), "init");
    } else {
      EXPECT_EQ(got.status, PcFileStatus::kUnsafeLink);
      EXPECT_EQ(got.error, refused);
      EXPECT_EQ(got.got, 0u);
      EXPECT_FALSE(keptAsBad);
      EXPECT_EQ(replaced, PcFileStatus::kUnsafeLink);
      EXPECT_EQ(error, refused);
      EXPECT_EQ(slurp(secret.file("t")), "secret");
      // Just "t" is left, so the refused calls made neither a .bad file nor a temporary beside the
      // target.
      EXPECT_EQ(secret.names(), std::set<std::string>{"t"});
      EXPECT_EQ(pub.type("gpsinit.dat"), S_IFLNK);
    }
    EXPECT_EQ(mode_of(secret.file("t")), 0600u);
  }
}

TEST(StaleTemporaries, OnlyOursOfThisFileFromEndedRunsGo) {
  const std::string gone = std::to_string(INT_MAX);  // no process has it
  const std::string me = std::to_string(getpid()), parent = std::to_string(getppid());
  // Names that go consist of a dot, the file's name, ".fixdesk-tmp.", a process number, a dot and
  // six letters or digits. The near misses break one part at a time: five characters, a dash among
  // them, or "12a" as the number.
  const struct {
    std::string name;
    bool removed;
  } rows[] = {
      {".gpsinit.dat.fixdesk-tmp." + gone + ".aB3xYz", true},
      {".gpsinit.dat.fixdesk-tmp." + me + ".aB3xYz", true},        // this process writes nothing now
      {".gpsinit.dat.fixdesk-tmp." + parent + ".aB3xYz", false},   // a run still going
      {".FIXDESK.CFG.fixdesk-tmp." + gone + ".aB3xYz", false},     // another file's
      {".gpsinit.dat.fixdesk-tmp." + gone + ".aB3xY", false},      // not the pattern
      {".gpsinit.dat.fixdesk-tmp." + gone + ".aB3x-z", false},
      {".gpsinit.dat.fixdesk-tmp.12a.aB3xYz", false},
      {"gpsinit.dat.aB3xYz", false},  // could be anyone's
      {"gpsinit.dat.bad", false},
      {"gpsinit.dat", false},
  };
  Dir d;
  for (const auto& r : rows) d.put(r.name, "x");
  // One call has to pick out the two removable names among all the others in the same directory,
  // and it returns how many it removed.
  EXPECT_EQ(pc_remove_stale_temporaries(d.file("gpsinit.dat")), 2);
  const std::set<std::string> left = d.names();
  for (const auto& r : rows) EXPECT_EQ(left.count(r.name), r.removed ? 0u : 1u) << r.name;
}

TEST(StaleTemporaries, BesideTheLinksTarget) {
  Dir d;
  ASSERT_EQ(mkdir(d.file("sub").c_str(), 0700), 0);
  // Carries the name of the target "t", not of the link "f", since temporaries are looked for
  // beside the file the link leads to.
  const std::string stale = ".t.fixdesk-tmp." + std::to_string(INT_MAX) + ".aB3xYz";
  d.put("sub/" + stale, "x");
  d.put(stale, "x");  // beside the link: of a file "t" here, not of the target
  d.link("f", "sub/t");
  EXPECT_EQ(pc_remove_stale_temporaries(d.file("f")), 1);
  EXPECT_EQ(d.type("sub/" + stale), 0u);
  EXPECT_EQ(d.type(stale), S_IFREG);
}

TEST(KeepAsBad, KeepsTheDataUnderAFreeName) {
  Dir d;
  ASSERT_EQ(mkdir(d.file("sub").c_str(), 0700), 0);
  d.put("sub/t", "first");
  d.link("f", "sub/t");
  std::string kept, error;
  ASSERT_TRUE(pc_keep_file_as_bad(d.file("f"), &kept, &error)) << error;
  // The kept name is formed from the target's path, so it lands in sub and not beside the link.
  EXPECT_EQ(kept, d.file("sub/t") + ".bad");
  d.put("sub/t", "second");
  ASSERT_TRUE(pc_keep_file_as_bad(d.file("f"), &kept, &error)) << error;
  // With ".bad" taken, the next name gets a number, so an earlier kept file is not lost.
  EXPECT_EQ(kept, d.file("sub/t") + ".bad.1");
  // The earlier one is not overwritten; the file itself is still there.
  EXPECT_EQ(slurp(d.file("sub/t.bad")), "first");
  EXPECT_EQ(slurp(d.file("sub/t.bad.1")), "second");
  EXPECT_EQ(slurp(d.file("f")), "second");
  // A later replacement leaves the kept data alone.
  ASSERT_TRUE(pc_write_file_atomic(d.file("f"), "third", 5, &error)) << error;
  // Were the kept name just a second hard link, writing into the file in place would change both,
  // and this would read "third".
  EXPECT_EQ(slurp(d.file("sub/t.bad.1")), "second");

  d.fifo("p");
  // A marker value: both failing calls below, for the FIFO and for the missing file, must leave
  // the output name untouched.
  kept = "unchanged";
  EXPECT_FALSE(pc_keep_file_as_bad(d.file("p"), &kept, &error));
  EXPECT_EQ(error, not_regular(d.file("p")));
  EXPECT_FALSE(pc_keep_file_as_bad(d.file("missing"), &kept, &error));
  EXPECT_EQ(kept, "unchanged");
}

}  // namespace
