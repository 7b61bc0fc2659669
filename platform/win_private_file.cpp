// SPDX-License-Identifier: MIT
// Whether a file of secrets is private, from its access control list: it
// is shared when anyone besides its owner, the system and the
// administrators may read it.
#include "platform/private_file.h"

#include <windows.h>
#include <aclapi.h>

#include <string>

#include "platform/win_text.h"

namespace qmb::platform {
namespace {

constexpr ACCESS_MASK kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != 0; }

// Whom an allowed entry lets read besides those who may read anything.
bool GrantsOthers(const ACE_HEADER* ace, PSID owner) {
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kReading) == 0) return false;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    return !::EqualSid(sid, owner) && !IsWellKnown(sid, WinLocalSystemSid) &&
           !IsWellKnown(sid, WinBuiltinAdministratorsSid) && !IsWellKnown(sid, WinCreatorOwnerSid);
}

}  // namespace

FileAccess CheckFileAccess(const char* path) {
    std::wstring wide = WideFromUtf8(path);
    if (wide.empty() || ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return FileAccess::Missing;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return FileAccess::Missing;
    // No list at all lets everyone in.
    bool shared = dacl == nullptr;
    for (DWORD i = 0; !shared && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) && GrantsOthers(static_cast<const ACE_HEADER*>(ace), owner)) shared = true;
    }
    ::LocalFree(descriptor);
    return shared ? FileAccess::Shared : FileAccess::Private;
}

}  // namespace qmb::platform
