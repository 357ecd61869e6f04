/*
 * Builds the folder a node's door runs in, and runs helper programs to their end. LayOutNode
 * writes text descriptions from the plan, has the record tool turn them into the config and drop
 * records, then reads the drop record back and compares its reserved bytes. DropText and that
 * comparison both take field positions from DropFieldBytes and the pattern from ReservedByte, so a
 * changed field length reaches both sides together. Nothing is kept between calls.
 */
#include "tests/soak/soak_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/records.h"

namespace soak {
namespace {

namespace off = kit::drop_field;

// The drop record's fields that hold a value, each as [offset, offset + size): the length
// byte and characters of a string, the bytes of a number or boolean. Everything else is
// reserved.
struct FieldBytes {
  std::size_t offset;
  std::size_t size;
};

std::string UserName(const CallerPlan& plan) {
  return "Soak Caller " + std::to_string(plan.node);
}
const std::string kSecondLine = "Node test line, Lumbrack Isle";
const std::string kConference = "abc";
std::string Emulation(const CallerPlan& plan) {
  return plan.ansi ? "ANS" : "ASC";
}

// A string covers only its length byte and the characters this plan puts in it; the bytes after
// them count as reserved and get the pattern too. For node 7 the name "Soak Caller 7" has 13
// characters, so it takes 14 bytes. A field listed here gets no pattern byte, so DropText has to
// write its value.
std::vector<FieldBytes> DropFieldBytes(const CallerPlan& plan) {
  return {
      {off::kUserName.offset, 1 + UserName(plan).size()},
      {off::kUserSecondLine.offset, 1 + kSecondLine.size()},
      {off::kConferenceAccess.offset, 1 + kConference.size()},
      {off::kSecurityLevel.offset, 1},
      {off::kUploadCount.offset, 4},
      {off::kDownloadCount.offset, 4},
      {off::kUploadVolume.offset, 8},
      {off::kDownloadVolume.offset, 8},
      {off::kTimeLeft.offset, 4},
      {off::kSysopChatted.offset, 1},
      {off::kCarrierLost.offset, 1},
      {off::kFlagS.offset, 5},  // flagS, flagC, statusBarOn, captureOn, flagF
      {off::kSysopPaged.offset, 1},
      {off::kCallerEmulation.offset, 1 + Emulation(plan).size()},
      {off::kLocalMode.offset, 1},
      {off::kBaudRate.offset, 4},
  };
}

std::string ByteLine(std::size_t offset, unsigned value) {
  return "byte." + std::to_string(offset) + "=" + std::to_string(value) + "\n";
}

std::string ConfigText() {
  return std::string(
             "dropFileDir=C:\\\\BBS\n"
             "captureDir=C:\\\\BBS\n"
             "comPort=1\nportIrq=0\nportVectorText=\nportBaseText=\n"
             "statusForeground=15\nstatusBackground=1\npageForeground=14\n") +
         "macro1=@X0F" + kMacroText + "\n";
}

// The message file: the caller's name, then a line with the plan's pauses (^A) in it.
std::string MessageText(const CallerPlan& plan) {
  // With two pauses the second line reads "Hello part 1^A part 2^A done."; with none it is "Hello
  // done."
  std::string text = "Sysop\r\nHello";
  for (int pause = 1; pause <= plan.pauses; ++pause) {
    text += " part " + std::to_string(pause) + "\x01";
  }
  return text + " done.\r\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream closes on return, so the bytes are in the file before the record tool is started to
  // read it.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

}  // namespace

unsigned char ReservedByte(int node, std::size_t offset) {
  // The remainder is 0 to 254, so the result is 1 to 255 and never zero: a reserved byte that was
  // cleared shows up. Node 2 at offset 10 gives 370 + 22 = 392, remainder 137, byte 138.
  // Neighbouring offsets always differ, so bytes shifted by one place show up as well.
  return static_cast<unsigned char>((offset * 37 + static_cast<std::size_t>(node) * 11) % 255 + 1);
}

std::string DropText(const CallerPlan& plan) {
  std::string text = "userName=" + UserName(plan) + "\n" + "userSecondLine=" + kSecondLine + "\n" +
                     "conferenceAccess=" + kConference + "\n" +
                     "securityLevel=" + std::to_string(10 + plan.node % 90) + "\n" +
                     "uploadCount=" + std::to_string(plan.node * 3) + "\n" +
                     "downloadCount=" + std::to_string(plan.node * 5) + "\n" +
                     "uploadVolume=1536.5\ndownloadVolume=20480.25\n" +
                     "timeLeft=" + std::to_string(plan.timeLeft) + "\n" +
                     "callerEmulation=" + Emulation(plan) + "\n" + "localMode=false\n" +
                     "baudRate=" + std::to_string(plan.baudRate) + "\n" + "carrierLost=false\n";
  const ChangeableFields& start = plan.initial;
  // The flags go in by byte number, which lets the plan start them at any byte value.
  text += ByteLine(off::kSysopChatted.offset, start.sysopChatted);
  text += ByteLine(off::kFlagS.offset, start.flagS);
  text += ByteLine(kit::drop_field::kFlagC.offset, start.flagC);
  text += ByteLine(off::kStatusBarOn.offset, start.statusBarOn);
  text += ByteLine(off::kCaptureOn.offset, start.captureOn);
  text += ByteLine(off::kFlagF.offset, start.flagF);
  text += ByteLine(off::kSysopPaged.offset, start.sysopPaged);

  // Marks the bytes that belong to fields; the loop after it gives a pattern line to the others
  // only, so no field value is overwritten.
  std::vector<bool> field(kit::DropRecord::kSize, false);
  for (const FieldBytes& bytes : DropFieldBytes(plan)) {
    for (std::size_t i = 0; i < bytes.size; ++i) field[bytes.offset + i] = true;
  }
  for (std::size_t offset = 0; offset < field.size(); ++offset) {
    if (!field[offset]) text += ByteLine(offset, ReservedByte(plan.node, offset));
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The program is started by execv, which does not search PATH, so the first word must be a path
// and the command must not be empty.
int RunToEnd(const std::vector<std::string>& command, const std::string& input,
             const std::string& output) {
  std::vector<char*> argv;
  // The pointers refer to the caller's strings, and the list is finished before the fork because
  // the child of a threaded program must not allocate memory.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const char* inputPath = input.empty() ? "/dev/null" : input.c_str();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int in = open(inputPath, O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A file that cannot be opened, like a failed execv, ends the child with 127, and the caller
    // gets that 127. The -1 is left for a failed fork or wait and for a program ended by a signal.
    // _exit skips the exit handlers and buffers copied from the parent.
    if (in < 0 || out < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    // Both outputs share one open file and so one write position; neither overwrites the other.
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal to the soak can interrupt the wait, which then has to be repeated or the child
    // would stay unreaped.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LayOutNode(const CallerPlan& plan, const std::string& records,
                       const std::string& drive) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Files of an earlier run must go first, since an old key script would otherwise stay behind. A
  // folder that is not there yet is no error.
  fs::remove_all(drive, ignored);
  const std::string bbs = drive + "/BBS";
  fs::create_directories(bbs);
  const std::string node = std::to_string(plan.node);
  WriteFile(drive + "/config.txt", ConfigText());
  WriteFile(drive + "/drop.txt", DropText(plan));
  WriteFile(bbs + "/kelvo.src", MessageText(plan));
  // DoorEnvironment names the key file under the same condition, so the two must change together.
  if (!plan.script->text.empty()) WriteFile(drive + "/keys", plan.script->text);

  const std::string log = drive + "/records.log";
  if (RunToEnd({records, "make", "config", bbs + "/CONFIG." + node}, drive + "/config.txt", log) !=
      0) {
    return "the record tool could not make CONFIG." + node + ": " + ReadFile(log);
  }
  // This run empties the log of the first one, whose text was needed only if that run failed.
  if (RunToEnd({records, "make", "drop", bbs + "/VQDOOR." + node}, drive + "/drop.txt", log) != 0) {
    return "the record tool could not make VQDOOR." + node + ": " + ReadFile(log);
  }
  // The tool must have made exactly what was asked, or the check afterwards means nothing.
  const std::string drop = ReadFile(bbs + "/VQDOOR." + node);
  if (drop.size() != kit::DropRecord::kSize) {
    return "the record tool made a drop file of " + std::to_string(drop.size()) + " bytes";
  }
  std::vector<bool> field(kit::DropRecord::kSize, false);
  for (const FieldBytes& bytes : DropFieldBytes(plan)) {
    for (std::size_t i = 0; i < bytes.size; ++i) field[bytes.offset + i] = true;
  }
  for (std::size_t offset = 0; offset < field.size(); ++offset) {
    // The cast matters where char is signed: pattern byte 138 would otherwise compare as -118.
    // Field bytes are skipped here.
    if (!field[offset] &&
        static_cast<unsigned char>(drop[offset]) != ReservedByte(plan.node, offset)) {
      return "the record tool did not set reserved byte " + std::to_string(offset);
    }
  }
  return "";
}

}  // namespace soak
