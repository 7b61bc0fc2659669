// SPDX-License-Identifier: MIT
// How one box's turn in a run on many boxes ended: the one status the
// companion's reports and the fleet dialog's rows show.
#pragma once

// UpToDate: left out on purpose (its firmware already reads the version
// asked for); Skipped: left out for a reason that needs the operator;
// NotStarted: its turn never came, or has not come yet. WouldUpgrade and
// WouldChange: a dry run found nothing against upgrading the box or
// changing its address, and sent it nothing.
enum class BoxStatus { Done, UpToDate, Failed, Skipped, Interrupted, NotStarted, WouldUpgrade, WouldChange };
