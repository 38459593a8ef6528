"""Quaverly's benchmark table, by job: common (what all share), probes (the measurements),
rows (what the table prints, with budgets and notes) and report (the table, the baseline).
bench/run is its command line."""
