#pragma once

class Scheduler;

// The installed host's scheduler (Host::current().scheduler()): time and delayed work for code that
// needs nothing else of the host. A class that keeps using time takes its scheduler in its
// constructor instead, so that its signature shows it.
Scheduler& currentScheduler();
