// The published interface of a RAR extraction library: four entry points, their records and
// codes, as compiled for x86-64 (pointers are 8 bytes; there is one calling convention). The
// engine calls a library of this shape and the project's own library implements it.
#pragma once

#include <cstdint>

namespace ytk::archive {

// UTF-16, as wchar_t is on Windows; char16_t keeps the layout the same in the native tree.
using RarWChar = char16_t;
using RarHandle = void*;
using RarLParam = intptr_t;

// Results of the entry points.
constexpr int kErarSuccess = 0;
constexpr int kErarEndArchive = 10;
constexpr int kErarNoMemory = 11;
constexpr int kErarBadData = 12;
constexpr int kErarBadArchive = 13;
constexpr int kErarUnknownFormat = 14;
constexpr int kErarEOpen = 15;
constexpr int kErarECreate = 16;
constexpr int kErarEClose = 17;
constexpr int kErarERead = 18;
constexpr int kErarEWrite = 19;
constexpr int kErarSmallBuf = 20;
constexpr int kErarUnknown = 21;
constexpr int kErarMissingPassword = 22;

// OpenMode.
constexpr uint32_t kRarOmList = 0;
constexpr uint32_t kRarOmExtract = 1;
// RARProcessFile operations.
constexpr int kRarSkip = 0;
constexpr int kRarTest = 1;
constexpr int kRarExtract = 2;

// RARHeaderDataEx.Flags.
constexpr uint32_t kRhdfSplitBefore = 0x01;
constexpr uint32_t kRhdfSplitAfter = 0x02;
constexpr uint32_t kRhdfEncrypted = 0x04;
constexpr uint32_t kRhdfSolid = 0x10;
constexpr uint32_t kRhdfDirectory = 0x20;

// RAROpenArchiveDataEx.Flags.
constexpr uint32_t kRoadfVolume = 0x0001;
constexpr uint32_t kRoadfComment = 0x0002;
constexpr uint32_t kRoadfLock = 0x0004;
constexpr uint32_t kRoadfSolid = 0x0008;
constexpr uint32_t kRoadfNewNumbering = 0x0010;
constexpr uint32_t kRoadfSigned = 0x0020;
constexpr uint32_t kRoadfRecovery = 0x0040;
constexpr uint32_t kRoadfEncHeaders = 0x0080;
constexpr uint32_t kRoadfFirstVolume = 0x0100;

// Callback messages. UCM_PROCESSDATA passes each block of extracted or tested data (P1 the
// address, P2 the length); answering -1 cancels the operation.
constexpr uint32_t kUcmChangeVolume = 0;
constexpr uint32_t kUcmProcessData = 1;
constexpr uint32_t kUcmNeedPassword = 2;
using RarCallback = int (*)(uint32_t msg, RarLParam userData, RarLParam p1, RarLParam p2);

struct RARHeaderDataEx {
  char ArcName[1024];
  RarWChar ArcNameW[1024];
  char FileName[1024];
  RarWChar FileNameW[1024];
  uint32_t Flags;
  uint32_t PackSize;
  uint32_t PackSizeHigh;
  uint32_t UnpSize;
  uint32_t UnpSizeHigh;
  uint32_t HostOS;
  uint32_t FileCRC;
  uint32_t FileTime;  // MS-DOS date and time
  uint32_t UnpVer;
  uint32_t Method;
  uint32_t FileAttr;
  char* CmtBuf;
  uint32_t CmtBufSize;
  uint32_t CmtSize;
  uint32_t CmtState;
  uint32_t Reserved[1024];
};

struct RAROpenArchiveDataEx {
  char* ArcName;
  RarWChar* ArcNameW;
  uint32_t OpenMode;
  uint32_t OpenResult;
  char* CmtBuf;
  uint32_t CmtBufSize;
  uint32_t CmtSize;
  uint32_t CmtState;
  uint32_t Flags;
  RarCallback Callback;
  RarLParam UserData;
  uint32_t Reserved[28];
};

// The project's library reads Reserved[0] and Reserved[1] as the low and high halves of the
// offset its signature search starts at (the overlay of a self-extractor, so that the module's
// own copies of the signature are not tried); 0 is the start of the file. Other libraries
// leave the reserved words alone and search from the start.
constexpr int kRarReservedSearchFromLow = 0;
constexpr int kRarReservedSearchFromHigh = 1;

using TRAROpenArchiveEx = RarHandle (*)(RAROpenArchiveDataEx* archiveData);
using TRARCloseArchive = int (*)(RarHandle handle);
using TRARReadHeaderEx = int (*)(RarHandle handle, RARHeaderDataEx* headerData);
using TRARProcessFile = int (*)(RarHandle handle, int operation, char* destPath, char* destName);

}  // namespace ytk::archive
