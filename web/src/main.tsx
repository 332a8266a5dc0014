import { render } from 'preact';
import { App } from './App';
import { startHeartbeat } from './api';
import './styles.css';

startHeartbeat();
render(<App />, document.getElementById('app')!);
