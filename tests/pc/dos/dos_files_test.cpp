/*
 * Runs the DOS file layer on a temporary host folder that serves as drive C: and as the current
 * directory. The tests prepare files on the host side, act on them through DOS names and handles,
 * and then compare the host files byte for byte. Block files and text files share one kind of
 * handle, but each answers just to its own transfer calls. Block writes reach the host at once,
 * while text waits in a buffer until a flush, a full buffer or the close, so a test that reads
 * text back must do one of these first. Results come back as DOS error numbers, and a failed open
 * leaves the handle closed.
 */
#include "pc/dos/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pc {
namespace {

using platform::FileAccess;
using platform::FileHandle;
using platform::FileSharing;

class DosFilesTest : public ::testing::Test {
 protected:
  // The BBS folder is made after files has been built, so the layer must look at the folder when a
  // name is used and not when it is constructed.
  DosFilesTest() : files({{'C', root.Path()}}, root.Path()) { root.MakeFolder("BBS"); }

  // Reads `count` lines of a text file holding `content`.
  std::vector<std::string> Lines(const std::string& content, int count) {
    // The host name is in small letters and the DOS name in capitals, so each use also goes
    // through the matching that ignores case.
    root.WriteFile("text.txt", content);
    FileHandle file;
    EXPECT_EQ(files.OpenTextRead("C:\\TEXT.TXT", file), platform::kDosOk);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      // The old text shows that ReadLine replaces the line and does not append to it, also at the
      // end of the file, where it gives an empty line and kDosOk.
      std::string line = "stale";
      EXPECT_EQ(files.ReadLine(file, line), platform::kDosOk);
      lines.push_back(line);
    }
    EXPECT_EQ(files.Close(file), platform::kDosOk);
    return lines;
  }

  // Appends "new" to a text file holding `content` and returns what the file then holds.
  std::string Append(const std::string& content) {
    // Starts again from the given content, so calls for several cases in one test do not build on
    // each other.
    root.WriteFile("log.txt", content);
    FileHandle file;
    EXPECT_EQ(files.OpenTextAppend("log.txt", file), platform::kDosOk);
    EXPECT_EQ(files.WriteText(file, "new"), platform::kDosOk);
    // "new" may still be in the buffer until here; reading the host file before the close would
    // miss it.
    EXPECT_EQ(files.Close(file), platform::kDosOk);
    return root.ReadFile("log.txt");
  }

  // Declared before files, whose initializer uses its path.
  testing::TempFolder root;
  DosFiles files;
};

TEST_F(DosFilesTest, RecordWrittenAndReadBackInOneBlock) {
  std::string record(1453, '\0');
  // Since 7 and 256 have no common factor, i * 7 runs through all 256 byte values in any 256
  // steps. The record therefore holds NUL, CR, LF and the end mark 0x1A, and block transfers must
  // change none of them.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 7);

  FileHandle file;
  // The doubled separator counts as one.
  ASSERT_EQ(files.Create("C:\\BBS\\\\VQDOOR.1", file), platform::kDosOk);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(files.Write(file, record.data(), record.size()), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), record);

  std::string back(record.size(), 'x');
  // Opened in small letters although the file was created in capitals; the existing host file must
  // be found.
  ASSERT_EQ(
      files.Open("c:\\bbs\\vqdoor.1", FileAccess::kReadWrite, FileSharing::kCompatibility, file),
      platform::kDosOk);
  EXPECT_EQ(files.Read(file, back.data(), back.size()), platform::kDosOk);
  EXPECT_EQ(back, record);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

TEST_F(DosFilesTest, CreateTruncatesAnExistingFile) {
  root.WriteFile("BBS/VQDOOR.1", std::string(3000, 'a'));
  FileHandle file;
  ASSERT_EQ(files.Create("C:\\BBS\\vqdoor.1", file), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  // Creating and closing is enough to empty the file; no write is needed.
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "");
  EXPECT_FALSE(root.Exists("BBS/vqdoor.1"));  // the existing name was reused
}

// A block read is all or nothing in its result: fewer bytes than asked for is an error, not a
// short count. The first file is one byte short of 1453. The second has 10001 bytes, so after
// 10000 are read one is left and a request for 2 fails.
TEST_F(DosFilesTest, ShortBlockReadIsDiskReadError) {
  root.WriteFile("short", std::string(1452, 'a'));
  root.WriteFile("long", std::string(10001, 'b'));
  std::vector<char> buffer(10000);

  FileHandle file;
  ASSERT_EQ(files.Open("short", FileAccess::kRead, FileSharing::kDenyNone, file), platform::kDosOk);
  EXPECT_EQ(files.Read(file, buffer.data(), 1453), platform::kDiskReadError);
  EXPECT_EQ(files.Close(file), platform::kDosOk);

  ASSERT_EQ(files.Open("long", FileAccess::kRead, FileSharing::kDenyNone, file), platform::kDosOk);
  EXPECT_EQ(files.Read(file, buffer.data(), 10000), platform::kDosOk);
  EXPECT_EQ(files.Read(file, buffer.data(), 2), platform::kDiskReadError);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

TEST_F(DosFilesTest, OpenAndCreateErrors) {
  root.WriteFile("BBS/locked", "x");
  root.MakeReadOnly("BBS/locked");
  struct Case {
    const char* what;
    platform::DosError expected;
    std::function<platform::DosError(FileHandle&)> call;
  };
  // The inner function takes its own copies of name and access, because it runs in the loop below,
  // long after this call has returned.
  const auto open = [this](const char* name, FileAccess access) {
    return [this, name, access](FileHandle& file) {
      return files.Open(name, access, FileSharing::kCompatibility, file);
    };
  };
  // The error depends on where the name breaks off. A missing last component gives kFileNotFound
  // when opening, while a missing folder or unknown drive gives kPathNotFound, also when creating.
  // A folder used as a file, or a read-only file asked for writing, gives kAccessDenied.
  const Case cases[] = {
      {"missing file", platform::kFileNotFound, open("C:\\BBS\\NONE", FileAccess::kRead)},
      {"missing folder", platform::kPathNotFound, open("C:\\NONE\\FILE", FileAccess::kRead)},
      {"unknown drive", platform::kPathNotFound, open("Q:\\FILE", FileAccess::kRead)},
      {"directory", platform::kAccessDenied, open("C:\\BBS", FileAccess::kRead)},
      {"read-only for read-write", platform::kAccessDenied,
       open("C:\\BBS\\LOCKED", FileAccess::kReadWrite)},
      {"read-only for writing", platform::kAccessDenied,
       open("C:\\BBS\\LOCKED", FileAccess::kWrite)},
      {"create on read-only", platform::kAccessDenied,
       [this](FileHandle& file) { return files.Create("C:\\BBS\\LOCKED", file); }},
      {"create text on read-only", platform::kAccessDenied,
       [this](FileHandle& file) { return files.CreateText("C:\\BBS\\LOCKED", file); }},
      {"append to read-only", platform::kAccessDenied,
       [this](FileHandle& file) { return files.OpenTextAppend("C:\\BBS\\LOCKED", file); }},
      {"create in missing folder", platform::kPathNotFound,
       [this](FileHandle& file) { return files.Create("C:\\NONE\\FILE", file); }},
      {"create on a directory", platform::kAccessDenied,
       [this](FileHandle& file) { return files.Create("C:\\BBS", file); }},
      {"append to missing file", platform::kFileNotFound,
       [this](FileHandle& file) { return files.OpenTextAppend("C:\\BBS\\NONE", file); }},
      {"text read of missing file", platform::kFileNotFound,
       [this](FileHandle& file) { return files.OpenTextRead("kelvo.src", file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileHandle file;
    EXPECT_EQ(c.call(file), c.expected);
    // A fresh handle is used for each case, so it is closed before the call and must still be
    // closed after it.
    EXPECT_FALSE(file.IsOpen());
  }
  // The refused creates must fail before they cut the file to nothing.
  EXPECT_EQ(root.ReadFile("BBS/locked"), "x");

  FileHandle file;
  // The read-only mark bars writing and not reading, so the refusals above come from the access
  // asked for.
  EXPECT_EQ(files.Open("C:\\BBS\\LOCKED", FileAccess::kRead, FileSharing::kDenyWrite, file),
            platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
}

TEST_F(DosFilesTest, HandlesThatAreNotOpenGiveFileNotOpen) {
  char byte = 0;
  std::string line;
  // A handle as it is built, before any open.
  FileHandle never;
  // An id no open has given out; the layer must check it before using it to find a file.
  FileHandle bogus{99};
  EXPECT_EQ(files.Read(never, &byte, 1), platform::kFileNotOpen);
  EXPECT_EQ(files.Write(bogus, &byte, 1), platform::kFileNotOpen);
  EXPECT_EQ(files.ReadLine(never, line), platform::kFileNotOpen);
  EXPECT_EQ(files.WriteText(bogus, "x"), platform::kFileNotOpen);
  EXPECT_EQ(files.Close(never), platform::kFileNotOpen);

  FileHandle file;
  ASSERT_EQ(files.Create("f", file), platform::kDosOk);
  // A copy outlives the close, as the layer can reset just the handle passed to it. The id must be
  // dead by then, or a write through the copy would go to a closed file.
  const FileHandle copy = file;
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_EQ(files.Write(copy, &byte, 1), platform::kFileNotOpen);
  FileHandle again = copy;
  EXPECT_EQ(files.Close(again), platform::kFileNotOpen);
}

// Two different errors keep two mistakes apart. The wrong direction on a block file gives
// kAccessDenied. A text call on a block file, or a block call on a text file, gives kFileNotOpen,
// as if the handle were not open for that kind of use.
TEST_F(DosFilesTest, TransfersMustSuitHowTheFileWasOpened) {
  root.WriteFile("data", "abc\r\n");
  char byte = 0;
  std::string line;
  FileHandle readOnly, writeOnly, textIn, textOut;
  ASSERT_EQ(files.Open("data", FileAccess::kRead, FileSharing::kDenyNone, readOnly),
            platform::kDosOk);
  ASSERT_EQ(files.Open("data", FileAccess::kWrite, FileSharing::kDenyNone, writeOnly),
            platform::kDosOk);
  ASSERT_EQ(files.OpenTextRead("data", textIn), platform::kDosOk);
  ASSERT_EQ(files.CreateText("out", textOut), platform::kDosOk);

  EXPECT_EQ(files.Write(readOnly, "x", 1), platform::kAccessDenied);
  EXPECT_EQ(files.Read(writeOnly, &byte, 1), platform::kAccessDenied);
  EXPECT_EQ(files.ReadLine(readOnly, line), platform::kFileNotOpen);
  EXPECT_EQ(files.WriteText(readOnly, "x"), platform::kFileNotOpen);
  EXPECT_EQ(files.Read(textIn, &byte, 1), platform::kFileNotOpen);
  EXPECT_EQ(files.WriteText(textIn, "x"), platform::kFileNotOpen);
  EXPECT_EQ(files.ReadLine(textOut, line), platform::kFileNotOpen);
  EXPECT_EQ(files.Write(textOut, "x", 1), platform::kFileNotOpen);

  // Sharing modes change nothing within one program: every opener above got in.
  for (FileHandle* file : {&readOnly, &writeOnly, &textIn, &textOut}) {
    EXPECT_EQ(files.Close(*file), platform::kDosOk);
  }
  // None of the refused writes got through, and opening for writing does not cut the file as
  // Create does.
  EXPECT_EQ(root.ReadFile("data"), "abc\r\n");
}

TEST_F(DosFilesTest, OpenFilesAreLimited) {
  root.WriteFile("f", "");
  // The same file is opened again and again: the limit counts open handles and not different
  // files.
  std::vector<FileHandle> open(DosFiles::kMaxOpenFiles);
  for (FileHandle& file : open) {
    ASSERT_EQ(files.Open("f", FileAccess::kRead, FileSharing::kDenyNone, file), platform::kDosOk);
  }
  FileHandle extra;
  EXPECT_EQ(files.Open("f", FileAccess::kRead, FileSharing::kDenyNone, extra),
            platform::kTooManyOpenFiles);
  EXPECT_EQ(files.Create("g", extra), platform::kTooManyOpenFiles);
  // The limit has to be checked before the host file is made, or a failed Create would leave an
  // empty g behind.
  EXPECT_FALSE(root.Exists("g"));

  // Closing one handle in the middle frees a place for one more. The new handle must not take the
  // id of a neighbour that is still open, or two handles would work on one file.
  EXPECT_EQ(files.Close(open[3]), platform::kDosOk);
  EXPECT_EQ(files.OpenTextRead("f", extra), platform::kDosOk);
  EXPECT_NE(extra.id, open[2].id);
  EXPECT_NE(extra.id, open[4].id);
}

// /dev/full is a device that accepts an open and fails each write as a full disk would, which
// gives a real host error without filling a disk.
TEST_F(DosFilesTest, FullDiskIsDiskWriteError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileHandle block, text;
  // A host path goes through as it is, without a drive letter.
  ASSERT_EQ(files.Open("/dev/full", FileAccess::kWrite, FileSharing::kCompatibility, block),
            platform::kDosOk);
  // Block writes are not buffered, so the error belongs to the very call that caused it.
  EXPECT_EQ(files.Write(block, "record", 6), platform::kDiskWriteError);
  ASSERT_EQ(files.OpenTextAppend("/dev/full", text), platform::kDosOk);
  EXPECT_EQ(files.WriteText(text, "line\r\n"), platform::kDosOk) << "buffered";
  // The earlier WriteText reported success because the text was just stored. Callers learn of the
  // loss here, so they must check flushes and closes as well as writes.
  EXPECT_EQ(files.FlushText(text), platform::kDiskWriteError);
  EXPECT_EQ(files.WriteText(text, std::string(8192, 'x')), platform::kDiskWriteError)
      << "a full buffer goes out at once";
  EXPECT_EQ(files.WriteText(text, "last"), platform::kDosOk);
  // Nothing is waiting for a block file, so its close succeeds even after a failed write.
  EXPECT_EQ(files.Close(block), platform::kDosOk);
  EXPECT_EQ(files.Close(text), platform::kDiskWriteError) << "what the close wrote out was lost";
}

TEST_F(DosFilesTest, TextLinesFollowTheReadRule) {
  using LineList = std::vector<std::string>;
  // 45 characters over the limit of 255. They are dropped up to the line end and do not turn into
  // a line of their own.
  const std::string longLine(300, 'x');
  // Puts the CR at offset 4095 and the LF at 4096, on either side of a 4096-byte boundary. The LF
  // must still be dropped with its CR, or the next line would be "\nz".
  const std::string acrossChunk = std::string(4095, 'a') + "\r\nz";
  struct Case {
    const char* what;
    std::string content;
    LineList lines;  // then two more lines, both empty
  };
  // A CR ends a line and takes one LF after it along; an LF with no CR before it is text. So
  // "a\r\r\nb" gives "a", an empty line, and "b". Some literals are split after \x1A because C++
  // would read the letters c, d, e and f that follow as more hex digits.
  const Case cases[] = {
      {"CR LF ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone ends", "a\rb\r", {"a", "b"}},
      {"lone LF is a character", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF before CR stays", "a\n\rb", {"a\n", "b"}},
      {"empty line between", "a\r\r\nb", {"a", "", "b"}},
      {"^Z ends the file", "one\r\n\x1Atwo\r\n", {"one"}},
      {"^Z mid-line",
       "ab\x1A"
       "cd",
       {"ab"}},
      {"long line cut", longLine + "\r\nnext", {std::string(255, 'x'), "next"}},
      {"CR LF across buffer refill", acrossChunk, {std::string(255, 'a'), "z"}},
      {"PC characters", "\xFE \xB3\xDB\r\n", {"\xFE \xB3\xDB"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineList expected = c.lines;
    // Reading on past the end, or past ^Z, is no error: each further call gives an empty line and
    // kDosOk.
    expected.insert(expected.end(), {"", ""});
    EXPECT_EQ(Lines(c.content, static_cast<int>(expected.size())), expected);
  }
}

// Just the last 128 bytes are searched for the end mark, and the file is cut at the first one
// found there, so text after it is lost.
TEST_F(DosFilesTest, AppendCutsAtTheFirstEndMarkAmongTheLast128Bytes) {
  const std::string a10(10, 'a');
  struct Case {
    const char* what;
    std::string content;
    std::string after;
  };
  // With 127 bytes after the mark the file has 138 bytes, the tail starts at offset 10, and that
  // is the mark: the file is cut to ten letters. With 128 bytes after it the tail starts at 11,
  // the mark lies outside, and everything is kept.
  const Case cases[] = {
      {"no mark", "old\r\n", "old\r\nnew"},
      {"mark at the end", "old\r\n\x1A", "old\r\nnew"},
      {"first of two marks",
       "abc\x1A"
       "def\x1A",
       "abcnew"},
      {"mark on the first tail byte", a10 + "\x1A" + std::string(127, 'b'), a10 + "new"},
      {"mark just before the tail", a10 + "\x1A" + std::string(128, 'b'),
       a10 + "\x1A" + std::string(128, 'b') + "new"},
      {"empty file", "", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Append(c.content), c.after);
  }
}

// Text output is buffered, as a DOS program's run-time library does: it reaches the file at a
// flush, when the buffer fills, and at the close, in order and whole.
TEST_F(DosFilesTest, TextGoesOutAtAFlushAFullBufferAndTheClose) {
  FileHandle file;
  ASSERT_EQ(files.CreateText("C:\\BBS\\VQCAP1.CAP", file), platform::kDosOk);
  EXPECT_EQ(files.WriteText(file, "hello "), platform::kDosOk);
  // The file exists from the create on, but the text is still in the buffer.
  EXPECT_EQ(root.ReadFile("BBS/VQCAP1.CAP"), "");
  EXPECT_EQ(files.FlushText(file), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQCAP1.CAP"), "hello ");
  // Too large for the buffer. The check after the write finds all 5000 bytes on the host, so no
  // remainder may be held back.
  const std::string big(5000, 'b');
  EXPECT_EQ(files.WriteText(file, big), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQCAP1.CAP"), "hello " + big);
  EXPECT_EQ(files.WriteText(file, "caller"), platform::kDosOk);
  EXPECT_EQ(files.Close(file), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQCAP1.CAP"), "hello " + big + "caller");
}

TEST_F(DosFilesTest, AttributesComeFromTheHostFile) {
  root.WriteFile("BBS/plain", "");
  root.WriteFile("BBS/locked", "");
  root.MakeReadOnly("BBS/locked");
  // A value no case expects, so a call that stores nothing would show.
  std::uint8_t attributes = 0xFF;
  EXPECT_EQ(files.GetAttributes("C:\\BBS\\PLAIN", attributes), platform::kDosOk);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(files.GetAttributes("C:\\BBS\\LOCKED", attributes), platform::kDosOk);
  EXPECT_EQ(attributes, platform::file_attribute::kReadOnly);
  EXPECT_EQ(files.GetAttributes("C:\\bbs", attributes), platform::kDosOk);
  // The folder bit stands alone: a folder that can be written has no read-only bit.
  EXPECT_EQ(attributes, platform::file_attribute::kDirectory);
  EXPECT_EQ(files.GetAttributes("C:\\BBS\\NONE", attributes), platform::kFileNotFound);
  EXPECT_EQ(files.GetAttributes("C:\\NONE\\X", attributes), platform::kPathNotFound);
}

TEST_F(DosFilesTest, ReplacePutsOneFileInAnothersPlace) {
  root.WriteFile("BBS/new.tmp", "new");
  root.WriteFile("BBS/VQDOOR.1", "old");
  // The target is found in any case and keeps its host spelling, so no second file vqdoor.1
  // appears beside VQDOOR.1.
  EXPECT_EQ(files.Replace("C:\\BBS\\NEW.TMP", "C:\\BBS\\vqdoor.1"), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/VQDOOR.1"), "new");
  EXPECT_FALSE(root.Exists("BBS/new.tmp"));

  // The target need not exist; a new one gets the name as it was written.
  EXPECT_EQ(files.Replace("C:\\BBS\\VQDOOR.1", "C:\\BBS\\FRESH"), platform::kDosOk);
  EXPECT_EQ(root.ReadFile("BBS/FRESH"), "new");

  // A missing source is a missing file, while a target in a missing folder is a missing path.
  EXPECT_EQ(files.Replace("C:\\BBS\\NONE", "C:\\BBS\\FRESH"), platform::kFileNotFound);
  EXPECT_EQ(files.Replace("C:\\BBS\\FRESH", "C:\\NONE\\X"), platform::kPathNotFound);
  root.WriteFile("BBS/locked", "kept");
  root.MakeReadOnly("BBS/locked");
  // On a POSIX host a rename depends on the rights of the folder and not on those of the file it
  // replaces, so this refusal needs a check of the target in the layer itself.
  EXPECT_EQ(files.Replace("C:\\BBS\\FRESH", "C:\\BBS\\LOCKED"), platform::kAccessDenied);
  EXPECT_EQ(root.ReadFile("BBS/locked"), "kept");
}

TEST_F(DosFilesTest, DeleteRemovesWritableFilesOnly) {
  root.WriteFile("BBS/gone", "");
  root.WriteFile("BBS/locked", "");
  root.MakeReadOnly("BBS/locked");
  EXPECT_EQ(files.Delete("C:\\BBS\\GONE"), platform::kDosOk);
  EXPECT_FALSE(root.Exists("BBS/gone"));
  EXPECT_EQ(files.Delete("C:\\BBS\\GONE"), platform::kFileNotFound);
  // As with Replace, the host would judge by the folder's rights, so the read-only mark must be
  // looked at before the removal.
  EXPECT_EQ(files.Delete("C:\\BBS\\LOCKED"), platform::kAccessDenied);
  // A folder is refused as well; Delete is for files.
  EXPECT_EQ(files.Delete("C:\\BBS"), platform::kAccessDenied);
  EXPECT_TRUE(root.Exists("BBS/locked"));
}

}  // namespace
}  // namespace pc
