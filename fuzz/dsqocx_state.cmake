# The graphic-state resources of DSQ pages read through the object factory.
# Seeds of dsq_state come from dsq_write_state_seeds
# (dsqocx/core/tests/write_state_seeds.cpp).
qv_fuzz_target(dsq_state SOURCES fuzz_dsq_state.cpp
  LIBS dsqocx_all dsqocx_testsupport dsqocx_render_testsupport)
